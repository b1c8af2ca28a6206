// Replaced when the OpenPGP support lands.
