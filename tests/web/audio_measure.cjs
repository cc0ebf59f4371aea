// Measuring the samples the page hands to Web Audio, as tests/audio_measure.h measures the native
// speaker's: where the sound is, how long, at what frequency; and what the scripted run says each
// signal's tones are.
'use strict';
const kPitClockHz = 1193182;
const kPitPeriodsPerThirtySecond = 2048;

// The signals of a scripted run's trace, each with its tones as the PC sounds them.
function expectedSignals(trace) {
  const signals = [];
  for (const line of trace) {
    const words = line.split(' ');
    if (words[0] === 'signal') signals.push({ name: words[1], tones: [] });
    if (words[0] === 'tone') {
      const asked = parseFloat(words[1]);
      const divisor = Math.floor(kPitClockHz / asked);
      const thirtySeconds = Math.max(1, roundHalfEven(parseFloat(words[2]) * 32));
      signals[signals.length - 1].tones.push({
        hz: kPitClockHz / divisor,
        seconds: thirtySeconds * kPitPeriodsPerThirtySecond / kPitClockHz,
      });
    }
  }
  return signals;
}

function roundHalfEven(value) {
  const floor = Math.floor(value);
  const fraction = value - floor;
  if (fraction !== 0.5) return Math.round(value);
  return floor % 2 === 0 ? floor : floor + 1;
}

// The blocks laid on one timeline at their frames.
function timeline(blocks) {
  const first = Math.min(...blocks.map((block) => block.frame));
  const end = Math.max(...blocks.map((block) => block.frame + block.samples.length));
  const samples = new Float32Array(end - first);
  for (const block of blocks) {
    block.samples.forEach((sample, i) => { samples[block.frame - first + i] += sample; });
  }
  return samples;
}

// Runs of sound, joined across up to joinedSilence zero samples (a wave may pass through zero).
function soundingStretches(samples, joinedSilence) {
  const found = [];
  for (let i = 0; i < samples.length; ++i) {
    if (samples[i] === 0) continue;
    const last = found[found.length - 1];
    if (last && i - last.end <= joinedSilence) {
      last.end = i + 1;
    } else {
      found.push({ first: i, end: i + 1 });
    }
  }
  return found;
}

// Frequency from the upward zero crossings, interpolated between samples.
function frequencyOf(samples, first, end, rate) {
  const crossings = [];
  for (let i = first + 1; i < end; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  if (crossings.length < 2) return 0;
  return (crossings.length - 1) * rate / (crossings[crossings.length - 1] - crossings[0]);
}

// Each signal's length and the frequency of each of its runs of equal tones, against the sound.
function compareSignals(blocks, signals) {
  const lines = [];
  if (blocks.length === 0) {
    return { lines: [{ ok: false, what: 'the tones reach Web Audio', why: 'no samples at all' }] };
  }
  const rate = blocks[0].rate;
  const samples = timeline(blocks);
  const stretches = soundingStretches(samples, 48);
  lines.push({ ok: stretches.length === signals.length,
               what: 'one stretch of sound for each signal after the first key, without gaps',
               why: stretches.length + ' stretches for ' + signals.map((s) => s.name).join(' ') });
  signals.forEach((signal, i) => {
    const stretch = stretches[i];
    if (!stretch) return;
    const seconds = signal.tones.reduce((sum, tone) => sum + tone.seconds, 0);
    const heard = (stretch.end - stretch.first) / rate;
    lines.push({ ok: Math.abs(heard - seconds) < 0.002,
                 what: `${signal.name} lasts ${(seconds * 1000).toFixed(1)} ms`,
                 why: 'heard ' + (heard * 1000).toFixed(1) + ' ms' });
    let at = stretch.first;
    let run = null;
    const runs = [];
    for (const tone of signal.tones) {
      if (!run || run.hz !== tone.hz) runs.push(run = { hz: tone.hz, seconds: 0 });
      run.seconds += tone.seconds;
    }
    for (const each of runs) {
      const length = Math.round(each.seconds * rate);
      const hz = frequencyOf(samples, at + 50, at + length - 50, rate);
      lines.push({ ok: Math.abs(hz - each.hz) < each.hz * 0.005,
                   what: `${signal.name} sounds ${each.hz.toFixed(1)} Hz`,
                   why: 'heard ' + hz.toFixed(1) + ' Hz' });
      at += length;
    }
  });
  return { lines };
}

module.exports = { expectedSignals, compareSignals };
