// Replaced when the readers land.
