// Ring tones synthesised with Web Audio: a burst now and then every 3000 ms
// until stopped. Without Web Audio the ring is silent; an audio failure is
// logged and the call goes on without sound.

export const RING_INTERVAL_MS = 3000;

export type AudioContextClass = new () => AudioContext;

/** Plays one burst of the ring on the context. */
export type RingBurst = (context: AudioContext) => void;

/** The page's Web Audio context class, if it has one. */
export function pageAudioContext(): AudioContextClass | null {
  const scope = globalThis as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return scope.AudioContext ?? scope.webkitAudioContext ?? null;
}

function disconnectWhenEnded(oscillator: OscillatorNode, gain: GainNode): void {
  oscillator.onended = () => {
    oscillator.disconnect();
    gain.disconnect();
  };
}

function sineThroughGain(context: AudioContext, frequency: number): { oscillator: OscillatorNode; gain: GainNode } {
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.value = frequency;
  oscillator.connect(gain);
  gain.connect(context.destination);
  disconnectWhenEnded(oscillator, gain);
  return { oscillator, gain };
}

/** The prompt's ring: 440 Hz and 480 Hz together, each fading from 0.08 to 0.001 over a second. */
export const promptBurst: RingBurst = (context) => {
  const now = context.currentTime;
  for (const frequency of [440, 480]) {
    const { oscillator, gain } = sineThroughGain(context, frequency);
    gain.gain.setValueAtTime(0.08, now);
    gain.gain.exponentialRampToValueAtTime(0.001, now + 1);
    oscillator.start(now);
    oscillator.stop(now + 1);
  }
};

/** The incoming-call screen's ring: 440 Hz, then 480 Hz 50 ms later, each 0.4 s with 20 ms linear edges at 0.18. */
export const screenBurst: RingBurst = (context) => {
  const now = context.currentTime;
  for (const [frequency, delay] of [
    [440, 0],
    [480, 0.05],
  ]) {
    const start = now + delay;
    const end = start + 0.4;
    const { oscillator, gain } = sineThroughGain(context, frequency);
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(0.18, start + 0.02);
    gain.gain.setValueAtTime(0.18, end - 0.02);
    gain.gain.linearRampToValueAtTime(0, end);
    oscillator.start(start);
    oscillator.stop(end);
  }
};

/** Starts ringing; the answer stops the repeat and closes the audio context. */
export function startRing(burst: RingBurst, Audio: AudioContextClass | null = pageAudioContext()): () => void {
  if (!Audio) return () => undefined;
  let context: AudioContext | null = null;
  let repeat: ReturnType<typeof setInterval> | null = null;
  const stop = () => {
    if (repeat !== null) clearInterval(repeat);
    repeat = null;
    const closing = context;
    context = null;
    if (closing) void closing.close().catch(() => undefined);
  };
  const play = () => {
    if (!context) return;
    try {
      burst(context);
    } catch (error) {
      console.error('[Ring] Web Audio API error', error);
      stop();
    }
  };
  try {
    context = new Audio();
  } catch (error) {
    console.error('[Ring] Web Audio API error', error);
    return () => undefined;
  }
  play();
  if (context) repeat = setInterval(play, RING_INTERVAL_MS);
  return stop;
}
