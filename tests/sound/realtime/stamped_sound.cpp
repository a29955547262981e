#include "tests/sound/realtime/stamped_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/sound/wave_analysis.h"

namespace sound_test {
namespace {

constexpr std::uint32_t kSilentBelow = 60;
// Inside a sound the level is below half only around a zero crossing, for
// a sample or two; a stretch this long is a gap between sounds.
constexpr double kMinGapSamples = 3;
constexpr double kEndMargin = 3;
constexpr double kSharedTimelineClocks = 0.040 * 1193180;

std::string Format(const char* fmt, double a, double b = 0, double c = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// The timer channel and speaker, in timer clocks, as the change stamps
// drive them.
class ExactWave {
 public:
  void Apply(const StampedChange& c) {
    const double t = static_cast<double>(c.at);
    RunUntil(t);
    const bool was = Sounding();
    switch (c.kind) {
      case StampedChange::kPrepare: loaded_ = false; break;
      case StampedChange::kDivisor: {
        const std::uint32_t divisor = c.divisor == 0 ? 65536u : c.divisor;
        if (!loaded_) {
          loaded_ = true;
          divisor_ = divisor;
          if (Sounding()) Start(t);
        } else if (divisor != divisor_) {
          const double done = was ? (t - half_start_) / half_len_ : 0;
          divisor_ = divisor;
          if (was && Sounding()) {
            half_len_ = Half();
            half_start_ = t - done * half_len_;
          } else if (Sounding()) {
            Start(t);
          }
        }
        break;
      }
      case StampedChange::kGateOn:
        if (!gate_) {
          gate_ = true;
          if (Sounding()) Start(t);
        }
        break;
      case StampedChange::kGateOff: gate_ = false; break;
    }
    if (was && !Sounding()) sounds_.back().to = t;
  }
  std::vector<StampedSound> Sounds() const { return sounds_; }

 private:
  bool Sounding() const { return gate_ && loaded_ && divisor_ >= kSilentBelow; }
  double Half() const { return high_ ? (divisor_ + 1) / 2 : divisor_ / 2; }
  void Start(double t) {
    high_ = true;
    half_start_ = t;
    half_len_ = Half();
    sounds_.push_back({t, t, {}});
  }
  void RunUntil(double t) {
    while (Sounding() && half_start_ + half_len_ < t) {
      half_start_ += half_len_;
      sounds_.back().edges.push_back(half_start_);
      high_ = !high_;
      half_len_ = Half();
    }
  }

  bool gate_ = false, loaded_ = false, high_ = true;
  std::uint32_t divisor_ = 65536;
  double half_start_ = 0, half_len_ = 0;
  std::vector<StampedSound> sounds_;
};

// Stamped sounds too close to be told apart in a recording, joined; the
// gaps inside are kept to leave their crossings out.
struct JoinedSound {
  StampedSound sound;
  std::vector<std::pair<double, double>> gaps;  // clocks
};

std::vector<JoinedSound> Join(const std::vector<StampedSound>& sounds) {
  std::vector<JoinedSound> out;
  for (const StampedSound& s : sounds) {
    if (!out.empty() && (s.from - out.back().sound.to) * kSamplesPerClock < kMinGapSamples + 1) {
      JoinedSound& j = out.back();
      j.gaps.push_back({j.sound.to, s.from});
      j.sound.to = s.to;
      j.sound.edges.insert(j.sound.edges.end(), s.edges.begin(), s.edges.end());
    } else {
      out.push_back({s, {}});
    }
  }
  return out;
}

// The recording's sounds, joined across each short gap the stamps hold
// where the recording shows it (a gap of two to four samples may or may not
// leave kMinGapSamples below half level): both its ends within two samples
// of where the sound's start puts them.
std::vector<Sound> JoinAsStamped(const std::vector<Sound>& found,
                                 const std::vector<JoinedSound>& due) {
  std::vector<Sound> out;
  std::size_t i = 0;
  for (std::size_t k = 0; k < due.size() && i < found.size(); ++k) {
    Sound sound = found[i++];
    const auto at = [&](double t) {
      return sound.onset + (t - due[k].sound.from) * kSamplesPerClock;
    };
    for (const auto& gap : due[k].gaps) {
      if (i < found.size() && std::fabs(sound.offset - at(gap.first)) < 2 &&
          std::fabs(found[i].onset - at(gap.second)) < 2) {
        sound.offset = found[i++].offset;
      }
    }
    out.push_back(sound);
  }
  out.insert(out.end(), found.begin() + static_cast<std::ptrdiff_t>(i), found.end());
  return out;
}

}  // namespace

std::vector<StampedChange> LoadChangeLog(const std::string& path) {
  std::vector<StampedChange> out;
  std::ifstream in(path);
  long long at = 0;
  char kind = 0;
  unsigned divisor = 0;
  while (in >> at >> kind >> divisor) {
    out.push_back({at, static_cast<StampedChange::Kind>(kind), divisor});
  }
  return out;
}

void RecordingSpeaker::Prepare(machine::TimerTime at) {
  changes.push_back({at, StampedChange::kPrepare, 0});
  inner_.Prepare(at);
}

void RecordingSpeaker::SetDivisor(std::uint16_t divisor, machine::TimerTime at) {
  changes.push_back({at, StampedChange::kDivisor, divisor});
  inner_.SetDivisor(divisor, at);
}

void RecordingSpeaker::SetGate(bool on, machine::TimerTime at) {
  changes.push_back({at, on ? StampedChange::kGateOn : StampedChange::kGateOff, 0});
  inner_.SetGate(on, at);
}

std::vector<StampedSound> SoundsOf(const std::vector<StampedChange>& changes) {
  ExactWave wave;
  for (const StampedChange& c : changes) wave.Apply(c);
  return wave.Sounds();
}

std::vector<StampedTone> TonesOf(const std::vector<StampedChange>& changes) {
  std::vector<StampedTone> tones;
  std::int64_t since = 0;
  bool open = false;
  for (const StampedChange& c : changes) {
    if (open && (c.kind == StampedChange::kDivisor || c.kind == StampedChange::kGateOff)) {
      tones.back().clocks = c.at - since;
      open = false;
    }
    if (c.kind == StampedChange::kDivisor) {
      tones.push_back({c.divisor, 0});
      since = c.at;
      open = true;
    }
  }
  return tones;
}

StampCheck CheckAgainstStamps(const std::vector<float>& s,
                              const std::vector<StampedChange>& changes) {
  StampCheck out;
  const std::vector<JoinedSound> due = Join(SoundsOf(changes));
  const std::vector<Sound> found = JoinAsStamped(FindSounds(s, kMinGapSamples), due);
  out.sounds = static_cast<int>(found.size());
  if (found.size() != due.size()) {
    out.problem = Format("%.0f sounds where %.0f were due:", found.size(), due.size());
    for (const Sound& f : found) out.problem += Format(" [%.1f, %.1f)", f.onset, f.offset);
    out.problem += " against";
    for (const JoinedSound& d : due) {
      out.problem += Format(" %.1f samples", (d.sound.to - d.sound.from) * kSamplesPerClock);
    }
    return out;
  }
  for (std::size_t k = 0; k < due.size(); ++k) {
    const StampedSound& d = due[k].sound;
    const Sound& f = found[k];
    const auto at = [&](double t) { return f.onset + (t - d.from) * kSamplesPerClock; };
    const double end_error = std::fabs(f.offset - at(d.to));
    out.worst_end = std::max(out.worst_end, end_error);
    if (k + 1 == due.size()) {
      out.last_sound_ms = (f.offset - f.onset) / 48.0;
      out.last_sound_due_ms = (d.to - d.from) * kSamplesPerClock / 48.0;
    }
    // A stop just after an edge leaves a pulse narrower than the kernel,
    // whose end no level crossing can place.
    const bool narrow_end =
        !d.edges.empty() && (d.to - d.edges.back()) * kSamplesPerClock < kEndMargin;
    if (end_error >= (narrow_end ? kEndMargin : 0.5)) {
      out.problem =
          Format("sound %.0f ends %.2f samples from its stamp (%.1f ms long)",
                 static_cast<double>(k), f.offset - at(d.to), (f.offset - f.onset) / 48.0);
      return out;
    }
    if (k > 0 && d.from - due[k - 1].sound.to < kSharedTimelineClocks) {
      const double gap_error =
          (f.onset - found[k - 1].onset) - (d.from - due[k - 1].sound.from) * kSamplesPerClock;
      if (std::fabs(gap_error) >= 0.5) {
        out.problem = Format("sound %.0f starts %.2f samples from its stamp",
                             static_cast<double>(k), gap_error);
        return out;
      }
    }
    // Edges a few samples from the sound's start or end blur into its
    // step (a stop can fall anywhere), so they are left out.
    // A stamped gap inside the sound (the clock stopped and started again)
    // blurs the crossings within two samples of it; the edges stamped there
    // are left out with them, on both sides alike.
    const auto in_gap = [&](double x) {
      return std::any_of(due[k].gaps.begin(), due[k].gaps.end(), [&](const auto& g) {
        return x > at(g.first) - 2 && x < at(g.second) + 2;
      });
    };
    std::vector<double> model;
    for (double t : d.edges) {
      if (at(t) < f.offset - 1 && !in_gap(at(t))) model.push_back(at(t));
    }
    std::vector<double> measured;
    for (double x : ZeroCrossings(s, f.onset + 1, f.offset - 1)) {
      if (!in_gap(x)) measured.push_back(x);
    }
    const EdgeMatch m =
        MatchEdges(model, measured, 1.0, f.onset + 2 * kEndMargin, f.offset - 2 * kEndMargin);
    out.edges += m.compared;
    out.worst_edge = std::max(out.worst_edge, m.worst);
    if (m.unmatched > 0 || m.extra > 0) {
      out.problem = Format("sound %.0f: %.0f edges missing, %.0f edges too many",
                           static_cast<double>(k), m.unmatched, m.extra);
      out.problem += Format(" (first missing at sample %.2f; the sound [%.2f, %.2f))",
                            m.first_unmatched_at, f.onset, f.offset);
      return out;
    }
    if (m.worst >= 0.5) {
      out.problem = Format("sound %.0f: an edge %.3f samples off its stamp at sample %.1f",
                           static_cast<double>(k), m.worst, m.worst_at);
      return out;
    }
  }
  return out;
}

}  // namespace sound_test
