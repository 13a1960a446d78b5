#include "stealth/Vesk_Controller.h"

#include "engine/render/Camera.h"

void Vesk_Controller::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("GetInput", &Vesk_Controller::GetInput);
    a_fields.Add("Aim", &Vesk_Controller::Aim);
    a_fields.Add("Mcamera", &Vesk_Controller::Mcamera);
    a_fields.Add("target", &Vesk_Controller::target);
}
