import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { promptBurst, screenBurst, startRing, type AudioContextClass, type RingBurst } from './ring';

interface Tone {
  frequency: number;
  start: number;
  stop: number;
  disconnected: boolean;
  end(): void;
}

/** Records what the ring asks of Web Audio. */
class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  currentTime = 5;
  destination = {};
  closed = false;
  oscillators: Tone[] = [];
  constructor() {
    FakeAudioContext.made.push(this);
  }
  createOscillator() {
    const record: Tone = { frequency: 0, start: -1, stop: -1, disconnected: false, end: () => undefined };
    this.oscillators.push(record);
    const node = {
      type: '',
      frequency: {
        set value(hz: number) {
          record.frequency = hz;
        },
      },
      onended: null as null | (() => void),
      connect: (target: unknown) => target,
      disconnect: () => {
        record.disconnected = true;
      },
      start: (at: number) => (record.start = at),
      stop: (at: number) => (record.stop = at),
    };
    record.end = () => node.onended?.();
    return node;
  }
  createGain() {
    const ramp = () => undefined;
    return {
      gain: { setValueAtTime: ramp, exponentialRampToValueAtTime: ramp, linearRampToValueAtTime: ramp },
      connect: (target: unknown) => target,
      disconnect: () => undefined,
    };
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
}

const Audio = FakeAudioContext as unknown as AudioContextClass;

beforeEach(() => {
  vi.useFakeTimers();
  FakeAudioContext.made = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the ring', () => {
  it.each<[name: string, burst: RingBurst, starts: number[], length: number]>([
    ['of the prompt: 440 and 480 Hz together for a second', promptBurst, [5, 5], 1],
    ['of the incoming-call screen: 480 Hz 50 ms after 440 Hz, 0.4 s each', screenBurst, [5, 5.05], 0.4],
  ])('%s, at once and every 3 s until stopped', (_name, burst, starts, length) => {
    const stop = startRing(burst, Audio);
    const [context] = FakeAudioContext.made;
    expect(context.oscillators.map((tone) => [tone.frequency, tone.start])).toEqual([
      [440, starts[0]],
      [480, starts[1]],
    ]);
    expect(context.oscillators.map((tone) => tone.stop - tone.start)).toEqual([
      expect.closeTo(length, 6),
      expect.closeTo(length, 6),
    ]);
    vi.advanceTimersByTime(2999);
    expect(context.oscillators).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(context.oscillators).toHaveLength(4);

    context.oscillators[0].end();
    expect(context.oscillators[0].disconnected).toBe(true);

    stop();
    expect(context.closed).toBe(true);
    vi.advanceTimersByTime(30_000);
    expect(context.oscillators).toHaveLength(4);
  });

  it('is silent without Web Audio', () => {
    const stop = startRing(promptBurst, null);
    vi.advanceTimersByTime(10_000);
    expect(() => stop()).not.toThrow();
  });

  it('logs a Web Audio failure and goes quiet', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing: RingBurst = () => {
      throw new Error('no output device');
    };
    startRing(failing, Audio);
    expect(error).toHaveBeenCalledWith('[Ring] Web Audio API error', expect.any(Error));
    expect(FakeAudioContext.made[0].closed).toBe(true);
    vi.advanceTimersByTime(10_000);
    expect(error).toHaveBeenCalledTimes(1);
  });
});
