#!/usr/bin/env python3
"""How often does a run of N generated words exceed the 511-byte pattern limit?

seekmark takes a pattern of at most 511 bytes; a word count whose words come
to 512 bytes or more (blanks included) fails with "***Pattern longer than 511
bytes". This script replays wordbrew's draw for many seeds (wordbrew seeds
with the calendar second, so each seed stands for one second of the clock)
and counts, for each word count, the share of seeds whose output is too long.

    bench/pattern_limit.py [--dictionary data/dictionary.txt] [--seeds 20000]
                           [--counts 1-80] [--check build/release/bin]

--check first runs the real wordbrew in a scratch folder and compares its
output with the replay for the same second, for a few counts.
"""

import argparse
import bisect
import operator
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DICTIONARY_WORDS = 174786
PATTERN_LIMIT = 511
FIRST_SEED = 1_797_000_000  # a second in December 2026
MASK32 = 0xFFFFFFFF


def draws(seed, count):
    """wordbrew's word numbers for a seed, in drawing order.

    seedRandom(seed) discards one value; each word number takes two values of
    nextRandom, high 15 bits first, reduced to 1..DICTIONARY_WORDS."""
    state = (seed * 22695477 + 1) & MASK32
    numbers = []
    for _ in range(count):
        state = (state * 22695477 + 1) & MASK32
        high = (state >> 16) & 0x7FFF
        state = (state * 22695477 + 1) & MASK32
        low = (state >> 16) & 0x7FFF
        numbers.append((high * 32768 + low) % DICTIONARY_WORDS + 1)
    return numbers


def copied_numbers(sorted_numbers):
    """The dictionary words written for ascending word numbers: the copy runs
    one word further ahead after each word, so entry k gives word entry + k."""
    return [number + k for k, number in enumerate(sorted_numbers)]


def words_for(words, seed, count):
    """The exact bytes wordbrew writes for this seed and count."""
    numbers = copied_numbers(sorted(draws(seed, count)))
    return b" ".join(words[number] for number in numbers)


def load_words(path):
    data = Path(path).read_bytes()
    # Word w (from 1) is words[w]; each word ends in one blank.
    return [b""] + data.split(b" ")[:-1]


def parse_counts(text):
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def measure(words, seeds, counts):
    """For each count: (seeds over the limit, mean length, longest length)."""
    lengths = [len(word) for word in words]
    largest = max(counts)
    over = dict.fromkeys(counts, 0)
    total = dict.fromkeys(counts, 0)
    longest = dict.fromkeys(counts, 0)
    for seed in seeds:
        drawn = draws(seed, largest)
        ascending = []
        for count in range(1, largest + 1):
            bisect.insort(ascending, drawn[count - 1])
            if count not in over:
                continue
            size = sum(map(lengths.__getitem__, map(operator.add, ascending, range(count))))
            size += count - 1
            total[count] += size
            longest[count] = max(longest[count], size)
            if size > PATTERN_LIMIT:
                over[count] += 1
    return {count: (over[count], total[count] / len(seeds), longest[count]) for count in counts}


def run(program, arguments, folder):
    try:
        return subprocess.run([str(program), *arguments], cwd=folder, capture_output=True,
                              check=False)
    except OSError as error:
        sys.exit(f"{program}: {error}")


def check(words, dictionary, program_dir):
    """Runs the real programs. wordbrew must write exactly the replay for its
    second (each count in a new second), and seekmark must refuse a generated
    pattern exactly when it is longer than 511 bytes."""
    programs = Path(program_dir).resolve()
    with tempfile.TemporaryDirectory() as folder:
        shutil.copyfile(dictionary, Path(folder) / "dictionary.txt")
        Path(folder, "text.txt").write_bytes(b"some text")
        for count in (1, 3, 20, 60, 300):
            time.sleep(1 - time.time() % 1)
            before = int(time.time())
            done = run(programs / "wordbrew", [str(count), "out.txt"], folder)
            if done.returncode != 0 or int(time.time()) != before:
                sys.exit(f"wordbrew {count}: failed, or ran into the next second")
            real = Path(folder, "out.txt").read_bytes()
            if real != words_for(words, before, count):
                sys.exit(f"wordbrew {count} (second {before}): output differs from the replay")
            print(f"wordbrew {count}: same {len(real)} bytes as the replay for second {before}")
        environment_path = f"{programs}{os.pathsep}{os.environ.get('PATH', '')}"
        os.environ["PATH"] = environment_path
        for count in (44, 50, 56):
            done = run(programs / "seekmark", ["s", "text.txt", str(count), "result.txt"], folder)
            size = len(Path(folder, "temp_file_pattern").read_bytes())
            refused = b"***Pattern longer than 511 bytes" in done.stderr
            if refused != (size > PATTERN_LIMIT) or (done.returncode == 0) == refused:
                sys.exit(f"seekmark with {count} words of {size} bytes: status "
                         f"{done.returncode}, {done.stderr!r}")
            print(f"seekmark with {count} words, {size} bytes: "
                  f"{'refused' if refused else 'accepted'}, as expected")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dictionary", default=Path(__file__).parent.parent / "data" / "dictionary.txt")
    parser.add_argument("--seeds", type=int, default=100000, help="seconds replayed per count")
    parser.add_argument("--counts", type=parse_counts, default=parse_counts("1-80"))
    parser.add_argument("--check", metavar="PROGRAM_DIR",
                        help="compare with the real wordbrew in this folder first")
    args = parser.parse_args()
    if not os.path.isfile(args.dictionary):
        sys.exit(f"no dictionary: {args.dictionary}")
    words = load_words(args.dictionary)

    if args.check:
        check(words, args.dictionary, args.check)

    drawable = words[1:DICTIONARY_WORDS + max(args.counts)]
    print(f"longest word that can be copied: {max(map(len, drawable))} bytes; "
          f"mean of words 1 to {DICTIONARY_WORDS}: "
          f"{sum(map(len, words[1:DICTIONARY_WORDS + 1])) / DICTIONARY_WORDS:.2f} bytes")
    seeds = range(FIRST_SEED, FIRST_SEED + args.seeds)
    print(f"{len(seeds)} seconds replayed from {FIRST_SEED}")
    print("words  too long  mean bytes  longest")
    for count, (over, mean, longest) in measure(words, seeds, args.counts).items():
        print(f"{count:5}  {100 * over / len(seeds):7.3f}%  {mean:10.1f}  {longest:7}")


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
    except BrokenPipeError:
        # The reader went away (say, head): stop quietly.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
