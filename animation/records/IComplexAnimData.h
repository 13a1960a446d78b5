#pragma once
// What every animation record of the database reports about itself.

#include "animation/records/EComplexAnimType.h"

namespace Orvo
{

class IComplexAnimData
{
public:
    virtual ~IComplexAnimData() = default;
    virtual EComplexAnimType ComplexAnimType() const = 0;

protected:
    IComplexAnimData() = default;
    IComplexAnimData(const IComplexAnimData&) = default;
    IComplexAnimData(IComplexAnimData&&) = default;
    IComplexAnimData& operator=(const IComplexAnimData&) = default;
    IComplexAnimData& operator=(IComplexAnimData&&) = default;
};

}  // namespace Orvo
