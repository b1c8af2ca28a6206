// Replaced when the TNEF reader lands.
