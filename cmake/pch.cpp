// The translation unit that the precompiled headers of cmake/buildspeed.cmake
// are built with; it holds no code of its own.
