#pragma once
// A readable JSON summary of a database: counts, tag sets, clips, records, idle sets, events.

#include <string>

#include "animation/records/AnimDatabase.h"

namespace OrvoBake
{

class DatabaseDump
{
public:
    static std::string ToJson(const Orvo::AnimDatabase& a_db);
};

}  // namespace OrvoBake
