// Replaced when the .msg reader lands.
