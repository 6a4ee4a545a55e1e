// replaced by the modem routines
