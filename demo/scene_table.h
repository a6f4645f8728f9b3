// The scene table: which renderer a value of the scene track selects (the scenes of the scene
// catalogue); which values end the show is the catalogue's scene_ends_show. Comparisons are exact
// float equality; NaN matches nothing. Pure, any thread.
#pragma once

#include "scenes/scene_catalogue.h"
#include "scenes/scene_kit.h"

// The renderer for scene values 0, 1, 2, 3, 4, 5 and 7; nullptr for every other value.
SceneRenderer scene_renderer_for(float scene_value);
