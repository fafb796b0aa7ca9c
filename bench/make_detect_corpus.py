#!/usr/bin/env python3
"""Labelled corpus for encoding detection: each file beside the UTF-8 text
(LF line ends) it must decode to.

Usage: make_detect_corpus.py OUTDIR HANS_TEXT HANT_TEXT [--seed S]

HANS_TEXT and HANT_TEXT: simplified and traditional Chinese prose, UTF-8
(the benchmark script passes 三国演义, which the frequency model was not made
from, and its traditional form). Writes OUTDIR/files/<class>/<name> and
OUTDIR/expected/<class>/<name>; the class is the folder name. Classes:

  zh-<enc>-<n>      Chinese prose of n characters (2 .. 2000) in gbk, big5
                    (traditional), utf8, utf8sig, utf16
  zh-title-gbk      Han-only titles of 2-10 characters
  zh-ascii-<enc>    ASCII text of 300 B to 250 KB with a few Chinese words
                    (gbk, utf8); some have their first Chinese past 200,000 bytes
  zh-html-gbk       HTML pages in GBK
  zh-asciistart-gbk ASCII text of 200,000 to 230,000 bytes, then 1-6 GBK
                    characters, common (from the prose) or rare (GB2312's
                    second level and GBK's own), alone on the last line or
                    inside it, with or without a final line end
  zh-stray-gbk      GBK prose of 2-8 characters with one stray byte (0x80 or
                    0xFF anywhere, or a lead byte cut off at the end), which
                    the expected text drops
  neg-<lang>-<enc>  negatives of 40 to 2,000 characters: French and German
                    in cp1252, Russian in cp1251 and koi8-r, Japanese in shift_jis
"""
import argparse
import os
import random
import re

LENGTHS = [2, 3, 4, 6, 8, 12, 20, 30, 60, 200, 2000]
PER_LENGTH = 20

FRENCH = [
    "Le café du coin ouvre à sept heures et ferme très tard le soir.",
    "Nous avons passé l'été à la campagne, près d'une rivière où l'on pêchait.",
    "Elle a reçu une lettre de sa sœur qui habite à Genève depuis deux ans.",
    "Le garçon a mangé une crêpe au beurre et bu un chocolat chaud.",
    "Après la réunion, les élèves sont allés à la bibliothèque municipale.",
    "Il faut être prêt à répondre aux questions du comité dès demain matin.",
    "La fenêtre de la chambre donne sur un jardin planté de rosiers.",
    "Où est la gare ? Il paraît qu'elle se trouve derrière l'hôtel de ville.",
    "Ce théâtre a été rénové l'année dernière grâce aux dons des habitants.",
    "Les enfants jouaient dans la forêt jusqu'à ce que la nuit tombe.",
]
GERMAN = [
    "Die Straße vor unserem Haus wird nächste Woche für zwei Tage gesperrt.",
    "Müller hat gestern im Büro einen großen Fehler gemacht und sich entschuldigt.",
    "Im Frühling blühen die Bäume im Garten meiner Großmutter besonders schön.",
    "Können Sie mir bitte sagen, wie ich zum Bahnhof komme?",
    "Wir haben übermorgen eine Prüfung und müssen noch viel üben.",
    "Der Bäcker öffnet seinen Laden jeden Morgen um halb sechs.",
    "Für die Reise nach Österreich brauchen wir warme Jacken und gute Schuhe.",
    "Das Mädchen las ein Märchen über einen König und seine drei Söhne.",
    "Gegenüber der Kirche steht ein altes Gasthaus mit schönem Biergarten.",
    "Die Kinder spielten Fußball, bis es draußen dunkel wurde.",
]
RUSSIAN = [
    "Вчера вечером мы долго гуляли по набережной и разговаривали о жизни.",
    "Мой брат работает инженером на большом заводе в Новосибирске.",
    "Зимой в деревне тихо, только снег скрипит под ногами прохожих.",
    "Она прочитала эту книгу за два дня и сразу начала следующую.",
    "Поезд отправляется в семь часов утра с третьего пути.",
    "Учитель попросил учеников написать сочинение о летних каникулах.",
    "В старом доме на углу улицы открылся небольшой книжный магазин.",
    "Мы решили поехать на море в августе, когда вода будет теплее.",
    "Бабушка испекла пирог с яблоками и позвала всех к столу.",
    "После дождя в лесу появилось много грибов, и мы пошли их собирать.",
]
JAPANESE = [
    "昨日は雨が降っていたので、一日中家で本を読んでいました。",
    "駅の近くに新しいパン屋ができて、毎朝たくさんの人が並んでいます。",
    "私の趣味は写真を撮ることで、週末はよく公園に出かけます。",
    "来週の会議の資料を準備しなければなりません。",
    "この町には古いお寺がたくさんあって、観光客に人気があります。",
    "子供たちは夏休みに海で泳いだり、花火を見たりしました。",
    "すみません、図書館はどこにありますか。",
    "母が作ってくれたカレーライスはとてもおいしかったです。",
    "電車が遅れたので、学校に少し遅刻してしまいました。",
    "友達と一緒に山に登って、きれいな景色を楽しみました。",
]
ENGLISH_WORDS = ("the of and to in is was for on that with as by at from this are be "
                 "file text line page data note version change update build test release "
                 "system server client user config value option error report list table "
                 "index title author chapter section summary example number date time").split()
NEGATIVES = [
    ("neg-french-cp1252", FRENCH, "cp1252", " "),
    ("neg-german-cp1252", GERMAN, "cp1252", " "),
    ("neg-russian-cp1251", RUSSIAN, "cp1251", " "),
    ("neg-russian-koi8r", RUSSIAN, "koi8-r", " "),
    ("neg-japanese-sjis", JAPANESE, "shift_jis", ""),
]
NEG_LENGTHS = [40, 60, 100, 200, 500, 1000, 2000]
NEG_PER_LENGTH = 6


class Writer:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    def write(self, cls, name, data, text):
        for sub, payload in (("files", data), ("expected", text.encode("utf-8"))):
            folder = os.path.join(self.outdir, sub, cls)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(payload)
        self.count += 1


def prose_chars(path):
    """The prose as one string of its characters, white space made single
    newlines between paragraphs."""
    with open(path, encoding="utf-8") as f:
        paras = [p.strip().replace("\u3000", "") for p in f.read().splitlines()]
    return "\n".join(p for p in paras if p)


def sentence_starts(text):
    return [m.end() for m in re.finditer("[。！？\n]", text) if m.end() < len(text) - 2100]


def take(text, starts, rng, n, encoding):
    """n characters of prose from a sentence start, encodable in encoding."""
    for _ in range(1000):
        at = rng.choice(starts)
        piece = text[at:at + n].rstrip("\n")
        piece = piece[:n]
        if len(piece) == n and not piece.startswith(("，", "。", "”", "\n")):
            try:
                piece.encode(encoding)
            except UnicodeEncodeError:
                continue
            return piece
    raise RuntimeError("no encodable piece of %d characters" % n)


def encode(text, enc):
    if enc == "utf8sig":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if enc == "utf16":
        return text.encode("utf-16")  # with its byte-order mark
    return text.encode({"utf8": "utf-8"}.get(enc, enc))


def han_titles(text, rng, count):
    runs = [r for r in re.findall(r"[\u4e00-\u9fff]{2,10}", text)]
    out = []
    while len(out) < count:
        run = rng.choice(runs)
        n = rng.randint(2, min(10, len(run)))
        title = run[:n]
        try:
            title.encode("gbk")
        except UnicodeEncodeError:
            continue
        out.append(title)
    return out


def ascii_with_chinese(rng, size, words, first_after=None):
    """English-like ASCII lines of about size bytes (UTF-8 length counted
    loosely) with a few Chinese words; the first Chinese word after byte
    first_after when given."""
    lines, length = [], 0
    while length < size:
        line = " ".join(rng.choice(ENGLISH_WORDS) for _ in range(rng.randint(6, 14))) + "."
        lines.append(line.capitalize())
        length += len(line) + 1
    text_lines = lines
    k = rng.randint(2, 5)
    if first_after is None:
        spots = sorted(rng.sample(range(len(text_lines)), min(k, len(text_lines))))
    else:
        acc, start = 0, len(text_lines) - 1
        for i, line in enumerate(text_lines):
            acc += len(line) + 1
            if acc > first_after:
                start = i
                break
        spots = sorted(rng.sample(range(start, len(text_lines)),
                                  min(k, len(text_lines) - start)))
    for i in spots:
        line = text_lines[i].split(" ")
        line.insert(rng.randint(0, len(line)), rng.choice(words))
        text_lines[i] = " ".join(line)
    return "\n".join(text_lines) + "\n"


def rare_gbk_hans():
    """Han characters of GB2312's second level and of GBK beyond GB2312,
    in code order."""
    out = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            in_gb2312 = lead >= 0xA1 and trail >= 0xA1
            if in_gb2312 and lead < 0xD8:
                continue  # the first level: the common characters
            try:
                c = bytes([lead, trail]).decode("gbk")
            except UnicodeDecodeError:
                continue
            if "\u4e00" <= c <= "\u9fff":
                out.append(c)
    return out


def ascii_start_then_gbk(rng, hans, rare):
    """An ASCII start of at least 200,000 bytes, then a few GBK characters
    on the last line."""
    n = rng.randint(1, 6)
    if rng.random() < 0.5:
        runs = re.findall("[\u4e00-\u9fff]{%d}" % n, hans)
        chinese = rng.choice(runs)
    else:
        chinese = "".join(rng.choice(rare) for _ in range(n))
    lines, length = [], 0
    goal = rng.randint(200000, 230000)
    while length < goal:
        line = " ".join(rng.choice(ENGLISH_WORDS) for _ in range(rng.randint(6, 14))) + "."
        lines.append(line.capitalize())
        length += len(line) + 1
    if rng.random() < 0.5:
        last = chinese
    else:
        words = [rng.choice(ENGLISH_WORDS) for _ in range(rng.randint(1, 6))]
        words.insert(rng.randint(0, len(words)), chinese)
        last = " ".join(words)
    return "\n".join(lines) + "\n" + last + ("\n" if rng.random() < 0.5 else "")


def with_stray_byte(rng, text):
    """text in GBK with one byte GBK cannot read: 0x80 or 0xFF between two
    characters, or the first byte of a character cut off at the end."""
    if rng.random() < 0.25:
        return text.encode("gbk") + rng.choice([c for c in text if ord(c) > 0x7F]).encode("gbk")[:1]
    at = rng.randint(0, len(text))
    return text[:at].encode("gbk") + rng.choice([b"\x80", b"\xff"]) + text[at:].encode("gbk")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("outdir")
    p.add_argument("hans")
    p.add_argument("hant")
    p.add_argument("--seed", default="1")
    a = p.parse_args()
    rng = random.Random("detect-" + a.seed)
    w = Writer(a.outdir)
    hans, hant = prose_chars(a.hans), prose_chars(a.hant)
    hans_starts, hant_starts = sentence_starts(hans), sentence_starts(hant)

    for enc in ("gbk", "big5", "utf8", "utf8sig", "utf16"):
        src, starts = (hant, hant_starts) if enc == "big5" else (hans, hans_starts)
        for n in LENGTHS:
            for i in range(PER_LENGTH):
                text = take(src, starts, rng, n, "big5" if enc == "big5" else "gbk")
                w.write("zh-%s-%d" % (enc, n), "%02d.txt" % i, encode(text, enc), text)

    for i, title in enumerate(han_titles(hans, rng, 100)):
        w.write("zh-title-gbk", "%03d.txt" % i, title.encode("gbk"), title)

    words = han_titles(hans, rng, 200)
    words = [t[:4] for t in words]
    for enc in ("gbk", "utf8"):
        for i in range(40):
            size = int(300 * (250000 / 300) ** rng.random())
            first_after = 200500 if i % 8 == 0 else None
            if first_after:
                size = max(size, 230000)
            text = ascii_with_chinese(rng, size, words, first_after)
            w.write("zh-ascii-%s" % enc, "%02d.txt" % i, encode(text, enc), text)

    for i in range(20):
        paras = [take(hans, hans_starts, rng, rng.choice([30, 60, 200]), "gbk") for _ in range(rng.randint(1, 6))]
        title = han_titles(hans, rng, 1)[0]
        body = "\n".join("<p>%s</p>" % para.replace("\n", "<br>") for para in paras)
        text = ('<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv="Content-Type" '
                'content="text/html; charset=gbk">\n<title>%s</title>\n</head>\n<body>\n'
                '<h1>%s</h1>\n%s\n</body>\n</html>\n' % (title, title, body))
        w.write("zh-html-gbk", "%02d.html" % i, text.encode("gbk"), text)

    # Their own streams: the classes above keep their bytes.
    rng_start = random.Random("detect-asciistart-" + a.seed)
    rare = rare_gbk_hans()
    for i in range(120):
        text = ascii_start_then_gbk(rng_start, hans, rare)
        w.write("zh-asciistart-gbk", "%03d.txt" % i, text.encode("gbk"), text)

    rng_stray = random.Random("detect-stray-" + a.seed)
    for n in range(2, 9):
        for i in range(PER_LENGTH):
            text = take(hans, hans_starts, rng_stray, n, "gbk")
            w.write("zh-stray-gbk", "%d-%02d.txt" % (n, i), with_stray_byte(rng_stray, text), text)

    for cls, sentences, enc, joiner in NEGATIVES:
        for n in NEG_LENGTHS:
            for i in range(NEG_PER_LENGTH):
                text = ""
                while len(text) < n:
                    text += (joiner if text else "") + rng.choice(sentences)
                cut = text[:n]
                if joiner:
                    cut = cut.rsplit(" ", 1)[0] if " " in cut[20:] else cut
                w.write(cls, "%04d-%d.txt" % (n, i), cut.encode(enc), cut)
    print("%d files in %s" % (w.count, a.outdir))


if __name__ == "__main__":
    main()
