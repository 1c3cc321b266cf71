// Item types for the static props of the sample maps while the item table has no records: a name
// is a static mesh type when "MODEL\PROP\<name>.SMO" exists. The meshes stay loaded until
// free_prop_types.
#pragma once

class Plane;
struct MapItemType;

bool find_prop_type(const char* name, MapItemType& out);
// The mesh of a type that find_prop_type answered (null for another id).
const Plane* prop_type_mesh(int id);
void free_prop_types();
