// tess_dump models: the model table as the game holds it after loading, with the models that item
// and unit types register and the texture effects linked.
#pragma once

int dump_models(int argc, char** argv);
