#pragma once

namespace jobs {

// The television system and frame shape a video DVD is made for.
enum class TvStandard { Ntsc, Pal };
enum class FrameAspect { Standard, Wide }; // 4:3, 16:9

} // namespace jobs
