#pragma once

namespace quillorna {

// What the dictation overlay shows: selects its icon, colours, border and shadow.
enum class OverlayPhase { idle, loading, listening, processing, delivered, error };

}  // namespace quillorna
