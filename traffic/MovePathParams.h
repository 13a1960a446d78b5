#pragma once
// The spawn request record: its presence in a spawn point's queue asks for one new pedestrian.
// It belongs to the city, which serves the queue; the game names it as the city does.

#include "engine/city/MovePathParams.h"

using MovePathParams = engine::MovePathParams;
