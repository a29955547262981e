#include "machine/native/wave/speaker_timeline.h"

#include <algorithm>
#include <cstdlib>

namespace machine::wave {
namespace {

struct NoChanges {
  const SpeakerChange* Peek() { return nullptr; }
  void Pop() {}
};

}  // namespace

void SpeakerTimeline::RenderAhead(float* out, int n, TimerTime now) {
  wave_.Anchor(now - render_delay_);
  anchored_ = false;
  NoChanges none;
  wave_.Render(out, n, none);
  if (SpeakerWatch* w = watch()) w->Rendered(wave_);
}

void SpeakerTimeline::Place(TimerTime target, const SpeakerChange* pending) {
  // Where the next sample stands: anchored afresh while the speaker is off
  // and the output has been silent for a while (counted in the output's own
  // samples: a device that stalled has rendered less of the silence than
  // the wall clock says, and a change stamped inside it still keeps its
  // place after the sound before), never past a change still to sound (a
  // late opening or a stalled device delays a sound, never cuts it).
  if (!anchored_ ||
      (!wave_.gate() && wave_.TimeOfNext() - wave_.last_change_at() >= kQuietBeforeAnchor)) {
    TimerTime at = target;
    if (pending && pending->at < at) at = pending->at;
    if (anchored_) at = std::max(at, wave_.last_change_at());
    if (!anchored_ || std::llabs(at - wave_.TimeOfNext()) > kToneTickClocks / 2) wave_.Anchor(at);
    anchored_ = true;
  } else if (target - wave_.TimeOfNext() > kMaxLag) {
    wave_.Anchor(target);
  }
}

}  // namespace machine::wave
