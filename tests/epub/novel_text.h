/*
 * Generates novel text in Chinese with Chinese-numbered volume, chapter and paragraph headings,
 * and records each heading it wrote, so tests can compare what a parser finds against what was put
 * in. chineseNumber spells the numbers and generateNovel assembles the text from them.
 */
#pragma once

// Generated novels for the book tests.

#include <string>
#include <vector>

namespace quillmark::testkit {

// 1..9999 as a novel writes it: 一, 十二, 二十, 一百零五, 两千三百.
inline std::u32string chineseNumber(int n) {
    // Indexed by digit value, so digits[5] is the character for five.
    static const std::u32string digits = U"零一二三四五六七八九";
    const std::u32string units[] = {U"", U"十", U"百", U"千"};
    if (n < 10) {
        return std::u32string(1, digits[static_cast<std::size_t>(n)]);
    }
    // From 10 to 19 the leading 一 is dropped: 10 gives 十 and 12 gives 十二.
    if (n < 20) {
        return U"十" + (n % 10 != 0 ? chineseNumber(n % 10) : U"");
    }
    std::u32string out;
    bool zero = false;
    std::vector<int> parts;
    // Digits are collected most significant first: 105 gives [1, 0, 5].
    for (int m = n; m > 0; m /= 10) {
        parts.insert(parts.begin(), m % 10);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The unit is the power of ten of this digit: for 105 the 1 gets unit 2 (百), the 5 gets
        // unit 0.
        const std::size_t unit = parts.size() - 1 - i;
        // A run of zeros only sets a flag; one 零 is written before the next non-zero digit and
        // trailing zeros write nothing: 105 gives 一百零五, 1001 gives 一千零一, 2300 gives 两千三百.
        if (parts[i] == 0) {
            zero = true;
            continue;
        }
        if (zero) {
            out += U"零";
            zero = false;
        }
        // A 2 in the hundreds or thousands becomes 两 (200 gives 两百), while in the tens it stays 二
        // (20 gives 二十).
        out += (parts[i] == 2 && unit >= 2 ? U'两' : digits[static_cast<std::size_t>(parts[i])]);
        out += units[unit];
    }
    return out;
}

// One heading in the order written: depth 0 with volume true for a volume, depth 1 for a chapter,
// and its exact title text.
struct GeneratedHeading {
    int depth = 0;
    bool volume = false;
    std::u32string title;
};

// A novel of volumes × chapters with a preface: paragraphs indented by
// full-width spaces, blank lines between them.
struct Novel {
    std::u32string text;
    std::vector<GeneratedHeading> headings;
};

inline Novel generateNovel(int volumes, int chapters, int paragraphs) {
    Novel novel;
    novel.text = U"书名：测试之书\n作者：某人\n\n　　这是一段简介。\n\n";
    int chapter = 0;
    for (int v = 1; v <= volumes; ++v) {
        // For v = 1 this is 第一卷 卷名一.
        const std::u32string volume = U"第" + chineseNumber(v) + U"卷 卷名" + chineseNumber(v);
        novel.headings.push_back({0, true, volume});
        novel.text += volume + U"\n\n";
        for (int c = 1; c <= chapters; ++c) {
            // Chapter numbers run on across volumes: with thirty chapters per volume, the first
            // chapter of volume 2 is 第三十一章.
            ++chapter;
            const std::u32string title = U"第" + chineseNumber(chapter) + U"章 标题" +
                                         std::u32string(1, static_cast<char32_t>(U'甲' + c % 10));
            novel.headings.push_back({1, false, title});
            novel.text += title + U"\n\n";
            for (int p = 0; p < paragraphs; ++p) {
                // Each paragraph mentions 第一章 in the middle of a sentence, which a heading
                // detector has to leave as body text.
                novel.text += U"　　第" + chineseNumber(p + 1) +
                              U"段，他走在路上，想着第一章里的事情。天色渐晚，风吹过山岗。\n\n";
            }
        }
    }
    return novel;
}

}  // namespace quillmark::testkit
