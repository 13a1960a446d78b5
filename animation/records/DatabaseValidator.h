#pragma once
// Every invariant the runtime relies on without a range check, checked once. The loader runs it
// on what it read and the writer on what it is about to write, so a baked file never fails it.

#include <string>

#include "animation/records/AnimDatabase.h"

namespace Orvo
{

class DatabaseValidator
{
public:
    // True when the database is sound; otherwise false with the first problem in a_why
    // ("pose 17: NextPoseId 900 outside [0, 412)").
    static bool Validate(const AnimDatabase& a_db, std::string& a_why);
};

}  // namespace Orvo
