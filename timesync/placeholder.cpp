// replaced by the session routines
