// replaced by the options dialog
