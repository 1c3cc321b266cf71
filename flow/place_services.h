// What places reach in the running game: the place lists of the world's scenes, and the units,
// nations, facilities and map items as far as they exist.
#pragma once

class PlaceServices;
struct MapPlaceDesc;

PlaceServices& game_place_services();

// Makes the place of a "CreatePlace" entry; answers its record number.
int create_map_place(const MapPlaceDesc& desc);
