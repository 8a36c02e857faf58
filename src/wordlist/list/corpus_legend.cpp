// The 45 corpus codes and names, and the lookup of a code.
#include "wordlist/list/corpus_legend.h"

namespace {

// The rows before their padding. The web dumps are named by their dump files, without the host
// they were fetched from.
constexpr std::string_view legendTexts[corpusCount] = {
    "AHD, American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl",
    "BNC, British_National_Corpus_XML_Edition_(4049_texts).tar",
    "BRE, Encyclopaedia_Britannica_Ultimate_Reference_Suite_(En-En).dsl",
    "CAL, Cambridge_Advanced_Learners_Dictionary_3_(En-En).dsl",
    "CCA, Corpus_of_Contemporary_American_English_(COCA)_text_samples.tar",
    "DMC, Dictionary_of_Mathematics_and_Computing_(En-En).dsl",
    "DMD, Dorlands_Illustrated_Medical_Dictionary_32_(En-En).dsl",
    "EDR, Online_Etymology_Dictionary_Reference_(En-En).dsl",
    "EJD, English_Jargon_and_Slang_Dictionary_(En-En).dsl",
    "EJN, Early_Journal_Content_(JSTOR_public_domain_articles).tar",
    "FDU, Free_Dictionary_Unabridged_(En-En).dsl",
    "GGB, Google_Books_Ngram_English_1-grams_(2012-07-01).tar",
    "GNS, Genesis_Library_English / Genesis_Library_English_fiction (2,290,923 .TXT files)",
    "HCN, Hacker_News_comments_(2006-10_to_2018-02).json",
    "IST, Internet_Slang_and_Texting_Terms_(En-En).dsl",
    "LDC, Longman_Dictionary_of_Contemporary_English_5_(En-En).dsl",
    "MCD, Macmillan_Collocations_Dictionary_(En-En).dsl",
    "MCT, McGraw-Hill_Dictionary_of_Scientific_and_Technical_Terms_6_(En-En).dsl",
    "NSO, New_Shorter_Oxford_English_Dictionary_(En-En).dsl",
    "OED, Oxford_English_Dictionary_2_(En-En).dsl",
    "OSH, OSHO.TXT",
    "PGT, Project_Gutenberg_English_e-books_(DVD_2010_edition).tar",
    "RDD, Reddit_comments_(2005-12_to_2018-02).json",
    "RHW, Random_House_Websters_Unabridged_Dictionary_(En-En).dsl",
    "SNT, Machine-Learning_WestburyLab.NonRedundant.UsenetCorpus_(47860_English_language_non-"
    "binary-file_news_groups).tar",
    "STX, Stack_Exchange_posts_and_comments_(2018-03).json",
    "TAL, Thesaurus_of_the_American_Language_(En-En).dsl",
    "TXF, Textfiles.com_BBS_era_text_files_archive.tar",
    "URB, Urban_Dictionary_(En-En)_2018.dsl",
    "WKD, dewiki-20180220-pages-articles.xml.bz2",
    "WKE, enwiki-20180220-pages-articles.xml.bz2",
    "WKF, frwiki-20180220-pages-articles.xml.bz2",
    "WKI, itwiki-20180220-pages-articles.xml.bz2",
    "WKN, nlwiki-20180220-pages-articles.xml.bz2",
    "WKP, ptwiki-20180220-pages-articles.xml.bz2",
    "WKS, eswiki-20180220-pages-articles.xml.bz2",
    "WMB, enwikibooks-20180220-pages-articles.xml.bz2",
    "WMN, enwikinews-20180220-pages-articles.xml.bz2",
    "WMP, specieswiki-20180220-pages-articles.xml.bz2",
    "WMQ, enwikiquote-20180220-pages-articles.xml.bz2",
    "WMS, enwikisource-20180220-pages-articles.xml.bz2",
    "WMU, enwikiversity-20180220-pages-articles.xml.bz2",
    "WMV, enwikivoyage-20180220-pages-articles.xml.bz2",
    "WMW, enwiktionary-20180220-pages-articles.xml.bz2",
    "WUD, Websters_Unabridged_Dictionary_(Project_Gutenberg_1913_edition).dsl",
};

} // namespace

// The table is built on the first call and then shared. Initialising a function-local static is
// thread-safe, and the rows stay at the same addresses until the program exits, which the views
// handed out by corpusNameFor rely on.
const CorpusLegend& corpusLegend() {
    static const CorpusLegend legend = [] {
        CorpusLegend rows;
        for (int i = 0; i < corpusCount; ++i) {
            rows[size_t(i)] = std::string(legendTexts[i]);
            // Pads a shorter text, but would also silently cut one longer than legendRowLength.
            // The SNT text is exactly 116 bytes and gets no padding, so a longer name needs a
            // larger constant.
            rows[size_t(i)].resize(legendRowLength, ' ');
        }
        return rows;
    }();
    return legend;
}

// Scans the rows in turn, comparing the code byte for byte, so a lower-case code finds nothing.
// The view returned points into the shared legend, not into `entry`, and may outlive the entry's
// buffer.
std::string_view corpusNameFor(std::string_view entry) {
    if (entry.size() < 3) return {};
    const std::string_view code = entry.substr(0, 3);
    for (const std::string& row : corpusLegend()) {
        if (row.size() < 4 || std::string_view(row).substr(0, 3) != code) continue;
        // Only the code and its comma are dropped. For "OSH, OSHO.TXT" this leaves " OSHO.TXT" and
        // 103 spaces of padding; the last non-space is at 8, so the first 9 bytes are returned.
        std::string_view name = std::string_view(row).substr(4);
        const size_t last = name.find_last_not_of(' ');
        return last == std::string_view::npos ? name.substr(0, 0) : name.substr(0, last + 1);
    }
    return {};
}

// Returns a string of its own because the fallback text is put together here and has no legend row
// to point into.
std::string corpusColumnFor(std::string_view entry) {
    const std::string_view name = corpusNameFor(entry);
    if (!name.empty()) return std::string(name);
    // The leading space matches the one a corpus name begins with, so both kinds of text start in
    // the same column.
    std::string column(1, ' ');
    // An entry under three bytes also ends up here: substr from 0 takes what there is, so "AB"
    // gives " AB" and an empty entry a single space.
    column.append(entry.substr(0, 3));
    return column;
}
