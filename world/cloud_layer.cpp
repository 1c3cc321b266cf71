#include "world/cloud_layer.h"

CloudLayer cloud_layer;
