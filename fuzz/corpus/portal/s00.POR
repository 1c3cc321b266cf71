Anti-portals of s00
