// Placeholder source while the core has none of its own.
