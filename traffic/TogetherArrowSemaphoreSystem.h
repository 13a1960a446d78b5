#pragma once
// The traffic-light controller of two roads whose turn arrow is lit together with green (and
// flashes with it), then the pedestrians: A car phase -> B car phase -> pedestrian phase -> A
// again, with A and B as for StandardSemaphoreSystem. semState counts the phases 1..3 and is 0
// between the pedestrian phase and the next cycle.
//
// Authored fields: those of StandardSemaphoreSystem (arrowTime is not used). Main thread only.

#include "traffic/StandardSemaphoreSystem.h"

class TogetherArrowSemaphoreSystem : public StandardSemaphoreSystem
{
public:
    static void DescribeFields(engine::FieldList& a_fields)
    {
        StandardSemaphoreSystem::DescribeFields(a_fields);
    }

protected:
    void SetFlow() override;
    void Flick() override;
    void EndFlick() override;
    engine::Sequence Green() override;
};
