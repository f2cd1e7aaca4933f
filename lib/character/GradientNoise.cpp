#include "character/GradientNoise.h"

namespace qorv {

GradientNoise::GradientNoise(std::int32_t count) : m_count(count) {}

GradientNoise::~GradientNoise() = default;

} // namespace qorv
