/* The least the chapter split of a UTF-8 novel with CR LF line ends can do
 * with quillmark's durability: find the headings, write each piece to a
 * temporary in the output folder, then commit all (see floor_common.h).
 *
 *   floor_split NOVEL OUTDIR
 *
 * It does what quillmark-cli split does with its defaults: the first preset,
 * ^\s*第[0-9一二三四五六七八九十〇千万百两]+[章节卷集回部篇].* over the
 * lines (\s as Unicode reads it, so a match starts at the blank lines before
 * its heading), one chapter a piece, the first piece from the file's start,
 * pieces named "NN title.ext" (the title is the match without line ends and
 * "<>/\|:*?; a title with a control character, or a name over 255 bytes,
 * gives way to the number). The pieces are slices of the novel: its CR LF
 * line ends are what quillmark writes. */
#include "floor_common.h"

static const char* const spaces[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE1\xA0\x8E", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
static const char numerals[] = "一二三四五六七八九十〇千万百两";
static const char units[] = "章节卷集回部篇";

/* The bytes of a character of set (three-byte characters) at p, else 0. */
static size_t in_set(const char* p, size_t left, const char* set) {
    for (const char* c = set; *c && left >= 3; c += 3) {
        if (memcmp(p, c, 3) == 0) {
            return 3;
        }
    }
    return 0;
}

/* The bytes of a \s character at p, else 0. */
static size_t space_at(const char* p, size_t left) {
    if (left >= 3 && memcmp(p, "\xE2\x80", 2) == 0 && (unsigned char)p[2] <= 0x8A &&
        (unsigned char)p[2] >= 0x80) {
        return 3; /* U+2000..U+200A */
    }
    for (size_t i = 0; i < sizeof spaces / sizeof *spaces; ++i) {
        size_t n = strlen(spaces[i]);
        if (left >= n && memcmp(p, spaces[i], n) == 0) {
            return n;
        }
    }
    return 0;
}

/* Where a heading's 第 starts a match from the skipped spaces: its unit's end, else 0. */
static size_t heading_end(const char* t, size_t n, size_t p) {
    if (n - p < 3 || memcmp(t + p, "第", 3) != 0) {
        return 0;
    }
    size_t q = p + 3, digits = 0;
    for (size_t k; q < n; q += k, ++digits) {
        k = (t[q] >= '0' && t[q] <= '9') ? 1 : in_set(t + q, n - q, numerals);
        if (k == 0) {
            break;
        }
    }
    return digits > 0 && in_set(t + q, n - q, units) ? q + 3 : 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_split NOVEL OUTDIR\n");
        return 2;
    }
    size_t n = 0;
    mode_t mode = 0;
    char* t = read_whole(argv[1], &n, &mode);
    const char* dot = strrchr(argv[1], '.');
    const char* extension = dot != NULL && strchr(dot, '/') == NULL ? dot : "";
    size_t* starts = NULL;
    char** names = NULL;
    size_t count = 0;
    for (size_t line = 0; line < n;) {
        size_t p = line;
        for (size_t k; p < n && (k = space_at(t + p, n - p)) != 0;) {
            p += k;
        }
        const char* feed = memchr(t + p, '\n', n - p);
        size_t eol = feed ? (size_t)(feed - t) : n;
        if (heading_end(t, n, p) != 0) {
            char* title = must(malloc(eol - line + 1));
            size_t used = 0;
            int usable = 1;
            for (size_t i = line; i < eol; ++i) {
                if (strchr("\r\n\"<>/\\|:*?", t[i]) == NULL) {
                    usable = usable && (unsigned char)t[i] >= 0x20 && t[i] != 0x7F;
                    title[used++] = t[i];
                }
            }
            title[used] = '\0';
            starts = must(realloc(starts, (count + 1) * sizeof *starts));
            names = must(realloc(names, (count + 1) * sizeof *names));
            starts[count] = count == 0 ? 0 : line;
            if (asprintf(&names[count], "%s/%02zu %s%s", argv[2], count + 1, title, extension) <
                    0 ||
                !usable || strlen(strrchr(names[count], '/') + 1) > 255) {
                if (asprintf(&names[count], "%s/%02zu %02zu%s", argv[2], count + 1, count + 1,
                             extension) < 0) {
                    die("out of memory", argv[2]);
                }
            }
            free(title);
            ++count;
        }
        line = eol + 1;
    }
    char** temporaries = must(calloc(count + 1, sizeof(char*)));
    for (size_t i = 0; i < count; ++i) {
        size_t end = i + 1 < count ? starts[i + 1] : n;
        temporaries[i] = write_temporary(names[i], t + starts[i], end - starts[i], 0644);
    }
    commit(names, temporaries, count);
    return 0;
}
