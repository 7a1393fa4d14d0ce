"""What lies outside the library: a relay server, an index service, and networks and PCs to run them on."""
