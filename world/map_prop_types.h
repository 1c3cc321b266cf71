// Item types for the static props of the sample maps while the item table has no records: a name
// is a static mesh type when "MODEL\PROP\<name>.SMO" exists. The meshes stay loaded until
// free_prop_types.
#pragma once

struct MapItemType;

bool find_prop_type(const char* name, MapItemType& out);
void free_prop_types();
