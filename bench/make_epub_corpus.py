#!/usr/bin/env python3
"""Novels for bench_epub.sh, from the shared corpus's real prose.

    make_epub_corpus.py OUTDIR [--source FILE.txt.xz ...]

OUTDIR/novel-gbk.txt: about 5 MB of GBK, 10 volumes x 30 chapters (310
headings), paragraphs indented with full-width spaces, CR LF line ends.
OUTDIR/many/NNN.txt: 100 novels of about 500 KB each, 3 volumes x 10 chapters.
Deterministic (seeded); never goes into git.
"""
import argparse, glob, lzma, os, random, re

DIGITS = "零一二三四五六七八九"


def chinese(n):
    if n < 10:
        return DIGITS[n]
    if n < 20:
        return "十" + (DIGITS[n % 10] if n % 10 else "")
    if n < 100:
        return DIGITS[n // 10] + "十" + (DIGITS[n % 10] if n % 10 else "")
    rest = n % 100
    head = DIGITS[n // 100] + "百"
    if rest == 0:
        return head
    return head + ("零" + DIGITS[rest] if rest < 10 else chinese(rest) if rest >= 20 else "一" + chinese(rest))


def sentences(sources):
    text = ""
    for path in sources:
        with lzma.open(path, "rt", encoding="utf-8", errors="ignore") as f:
            text += f.read()
    # Keep sentences GBK can hold, without anything that looks like a heading.
    out = []
    for s in re.split(r"(?<=[。！？])", text):
        s = s.strip()
        if 8 <= len(s) <= 120 and not re.search(r"第.{1,6}[章卷回节部篇集]", s):
            try:
                s.encode("gbk")
            except UnicodeEncodeError:
                continue
            out.append(s)
    return out


def novel(rng, pool, volumes, chapters, budget):
    per_chapter = budget // (volumes * chapters)
    lines = ["书名：测试长篇", "作者：佚名", "", "　　内容简介：一部生成的长篇小说。", ""]
    n = 0
    for v in range(1, volumes + 1):
        lines += ["第%s卷 卷名%s" % (chinese(v), chinese(v)), ""]
        for c in range(1, chapters + 1):
            n += 1
            title = "".join(ch for ch in rng.choice(pool) if "\u4e00" <= ch <= "\u9fff")[:6]
            lines += ["第%s章 %s" % (chinese(n), title), ""]
            size = 0
            while size < per_chapter:
                para = "".join(rng.choice(pool) for _ in range(rng.randint(2, 6)))
                lines += ["　　" + para, ""]
                size += len(para.encode("gbk")) + 6
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    here = os.path.dirname(os.path.abspath(__file__))
    default = sorted(glob.glob(os.path.join(here, "..", "..", "shared", "bench", "source", "*-hans.txt.xz")))
    ap.add_argument("--source", nargs="+", default=None)
    args = ap.parse_args()
    pool = sentences(args.source or default)
    rng = random.Random(28)
    os.makedirs(os.path.join(args.outdir, "many"), exist_ok=True)
    with open(os.path.join(args.outdir, "novel-gbk.txt"), "wb") as f:
        f.write(novel(rng, pool, 10, 30, 5 * 1000 * 1000))
    for i in range(100):
        with open(os.path.join(args.outdir, "many", "%03d.txt" % i), "wb") as f:
            f.write(novel(rng, pool, 3, 10, 500 * 1000))


if __name__ == "__main__":
    main()
