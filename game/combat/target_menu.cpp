// The target menu of an attack.
