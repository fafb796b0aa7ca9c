#!/usr/bin/env python3
"""Scores `quillmark-cli cat` on the detection corpus: a file is right when
the printed text equals its expected text.

Usage: score_detect.py CLI CORPUS [--markdown] [--failures N] [--labels=PATH]

Prints one row per class (files, right, share, the labels given), then the
goals: all Chinese classes, Chinese files of at most 4 characters, GBK after
an ASCII start, GBK with a stray byte, negatives. --labels=PATH writes one
line per file (class/name, label, right or wrong, digest of the printed
text), for comparing two builds file by file.
"""
import collections
import hashlib
import os
import subprocess
import sys


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    cli, corpus = args[0], args[1]
    show_failures = "--failures" in sys.argv
    label_list = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--labels=")), None)
    per_file = []
    classes = sorted(os.listdir(os.path.join(corpus, "files")))
    totals = collections.Counter()
    print("| class | files | right | share | labels |")
    print("|---|---:|---:|---:|---|")
    failures = []
    for cls in classes:
        folder = os.path.join(corpus, "files", cls)
        right, labels = 0, collections.Counter()
        names = sorted(os.listdir(folder))
        for name in names:
            path = os.path.join(folder, name)
            with open(os.path.join(corpus, "expected", cls, name), "rb") as f:
                expected = f.read()
            run = subprocess.run([cli, "cat", "--show-label", path], capture_output=True)
            label = run.stderr.decode("utf-8", "replace").strip().replace("\t", " ")
            labels[label] += 1
            ok = run.returncode == 0 and run.stdout == expected
            right += ok
            per_file.append("%s/%s\t%s\t%s\t%s" % (cls, name, label, "right" if ok else "wrong",
                                                  hashlib.sha1(run.stdout).hexdigest()[:12]))
            if not ok:
                failures.append((cls, name, label, run.stdout.decode("utf-8", "replace")[:40]))
            short = len(expected.decode("utf-8")) <= 4
            for group, member in (("chinese", cls.startswith("zh-")),
                                  ("chinese <= 4 characters", cls.startswith("zh-") and short),
                                  ("gbk after an ascii start", cls == "zh-asciistart-gbk"),
                                  ("gbk with a stray byte", cls == "zh-stray-gbk"),
                                  ("negatives", cls.startswith("neg-"))):
                if member:
                    totals[group, "files"] += 1
                    totals[group, "right"] += ok
        top = ", ".join("%s ×%d" % (l or "(none)", n) for l, n in labels.most_common(3))
        print("| %s | %d | %d | %.1f%% | %s |" % (cls, len(names), right, 100.0 * right / len(names), top))
    print()
    print("| group | files | right | share | goal |")
    print("|---|---:|---:|---:|---:|")
    for group, goal in (("chinese", "≥ 99%"), ("chinese <= 4 characters", "≥ 95%"),
                        ("gbk after an ascii start", "≥ 98%"), ("gbk with a stray byte", "≥ 95%"),
                        ("negatives", "100%")):
        n, r = totals[group, "files"], totals[group, "right"]
        print("| %s | %d | %d | %.1f%% | %s |" % (group, n, r, 100.0 * r / max(n, 1), goal))
    if label_list:
        with open(label_list, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in per_file))
    if show_failures:
        print()
        for f in failures:
            print("\t".join(f))


if __name__ == "__main__":
    main()
