/*
 * Reads the text description of a package, one directive a line, into a Package. ParseDescription
 * cuts the text into lines, Line hands out the words of one line from left to right, and
 * Parser::Directive chooses a branch by the first word and stores the values. Some directives open
 * a block that later lines add to, so the parser remembers the open block and the current file
 * name between lines. Errors are thrown where they are found and caught in ParseDescription, which
 * adds the line number.
 */
#include "description.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace model_writer {

namespace {

// A cursor over the words of one line. Reading a value moves it forward, and reading past the end
// throws, so callers need not test for missing values.
class Line {
 public:
  explicit Line(const std::string &text) {
    // Without a "#" find gives npos and substr keeps the whole line. The cut is made even inside a
    // word: "a#b" leaves "a".
    std::istringstream in(text.substr(0, text.find('#')));
    for (std::string word; in >> word;) words_.push_back(word);
  }
  bool empty() const { return words_.empty(); }
  bool done() const { return next_ >= words_.size(); }
  std::string Word() {
    if (done()) throw std::runtime_error("missing value");
    return words_[next_++];
  }
  bool Peek(const std::string &word) const { return !done() && words_[next_] == word; }
  void Expect(const std::string &word) {
    if (Word() != word) throw std::runtime_error("expected '" + word + "'");
  }
  long Int() {
    const std::string w = Word();
    long value = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), value);
    // The whole word must be used up, so "12x" and "1.5" are refused, as is a value too large for
    // a long.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) throw std::runtime_error("not an integer: " + w);
    return value;
  }
  float Float() {
    const std::string w = Word();
    float value = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), value);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) throw std::runtime_error("not a number: " + w);
    return value;
  }
  std::uint8_t Byte() {
    const long v = Int();
    // The range is tested before narrowing; otherwise 256 would silently become 0.
    if (v < 0 || v > 255) throw std::runtime_error("not a byte: " + std::to_string(v));
    return static_cast<std::uint8_t>(v);
  }
  // Numbers up to the next keyword (a word that is not a number) or the end.
  std::vector<float> Floats() {
    // In "mean 1 2 var 3 4" the list after "mean" stops at "var", which stays for the caller's
    // Expect. Words such as "inf" and "nan" also read as numbers, so they cannot serve as keywords
    // after a list.
    std::vector<float> values;
    while (!done() && IsNumber(words_[next_])) values.push_back(Float());
    return values;
  }
  std::vector<int> Ints() {
    // The loop test accepts decimals too, so "1.5" in a list of integers reaches Int and throws
    // instead of quietly ending the list.
    std::vector<int> values;
    while (!done() && IsNumber(words_[next_])) values.push_back(static_cast<int>(Int()));
    return values;
  }
  void End() {
    if (!done()) throw std::runtime_error("unexpected '" + words_[next_] + "'");
  }

 private:
  static bool IsNumber(const std::string &w) {
    float value;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), value);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
  }
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

// Reads the rest of a Gaussian's line up to its end. The occupancy is passed in because it stands
// before "mean", where the callers have already read it.
Gaussian parse_gaussian(Line &line, float occupancy) {
  Gaussian g;
  g.occupancy = occupancy;
  line.Expect("mean");
  g.mean = line.Floats();
  line.Expect("var");
  g.variance = line.Floats();
  line.End();
  if (g.mean.empty() || g.mean.size() != g.variance.size())
    throw std::runtime_error("mean and variance need the same number of values");
  return g;
}

enum class Block { kNone, kMixture, kShortlist, kQuantization, kCluster, kVq, kCodebook, kLabeled, kEntry };

// Fills a Package that the caller owns and that must outlive the parser. One parser must see all
// lines in order, since blocks span lines.
class Parser {
 public:
  explicit Parser(Package *p) : p_(p) {}

  void Directive(Line &line) {
    // A directive outside every block closes the block before it.
    previous_ = block_;
    block_ = Block::kNone;
    const std::string word = line.Word();
    if (word == "version") {
      p_->version = static_cast<int>(line.Int());
    } else if (word == "paths") {
      p_->inventory = line.Word();
      p_->distributions = line.Word();
      p_->models = line.Word();
    } else if (word == "feature") {
      Feature f;
      f.name = line.Word();
      f.gaussians = static_cast<int>(line.Int());
      f.dimension = static_cast<int>(line.Int());
      // The optional values are told apart by position alone, so a threshold can be given only
      // after a weight.
      if (!line.done()) f.weight = line.Float();
      if (!line.done()) f.threshold = line.Int();
      p_->features.push_back(f);
    } else if (word == "mixture") {
      const long m = line.Int();
      // The number must equal the count so far, which makes it the index in the mixtures vector
      // too.
      if (m != static_cast<long>(p_->mixtures.size())) throw std::runtime_error("mixtures are numbered 0, 1, ... in order");
      p_->mixtures.emplace_back();
      const bool needed = !line.Peek("not-needed");
      if (!needed) line.Word();
      // The flags stay empty while every mixture is needed. The first "not-needed" fills in true
      // for the mixtures before it: if that is mixture 2, the list becomes true, true, false, and
      // from then on each mixture adds its own flag.
      if (!needed && p_->mixture_needed.empty()) p_->mixture_needed.assign(p_->mixtures.size() - 1, true);
      if (!p_->mixture_needed.empty() || !needed) p_->mixture_needed.push_back(needed);
      block_ = Block::kMixture;
    } else if (word == "gaussian") {
      Want(Block::kMixture, word);
      const float occupancy = line.Float();
      p_->mixtures.back().push_back(parse_gaussian(line, occupancy));
      return;
    } else if (word == "distribution") {
      Distribution d;
      d.name = line.Word();
      d.mixture = static_cast<int>(line.Int());
      while (!line.done()) d.weights.push_back(line.Byte());
      p_->distributions_list.push_back(d);
    } else if (word == "not-needed") {
      p_->not_needed_distributions.push_back(line.Word());
    } else if (word == "model") {
      PhoneticModel m;
      m.name = line.Word();
      line.Expect("states");
      m.distributions = line.Ints();
      line.Expect("from");
      m.from = line.Ints();
      line.Expect("to");
      m.to = line.Ints();
      line.Expect("logprob");
      for (int v : line.Ints()) m.log_probs.push_back(v);
      line.Expect("exit");
      m.exit_log_prob = static_cast<std::int32_t>(line.Int());
      p_->phonetic_models.push_back(m);
    } else if (word == "shortlist") {
      Shortlist(line);
      block_ = Block::kShortlist;
    } else if (word == "leaf") {
      Want(Block::kShortlist, word);
      ShortlistFile &s = p_->shortlists.back();
      const long leaf = line.Int();
      const long codebook = line.Int();
      // The bounds come from the header that the shortlist line filled in, and must hold before
      // the two values are used as indexes below.
      if (leaf < 0 || leaf >= s.header.partitions || codebook < 0 || codebook >= s.header.codebooks)
        throw std::runtime_error("leaf or codebook out of range");
      // The first leaf line gives the table its full shape; later ones find it at that size and
      // change nothing. Pairs without a leaf line keep an empty list, and a repeated pair replaces
      // the earlier list.
      s.candidates.resize(static_cast<std::size_t>(s.header.partitions),
                          std::vector<std::vector<int>>(static_cast<std::size_t>(s.header.codebooks)));
      s.candidates[static_cast<std::size_t>(leaf)][static_cast<std::size_t>(codebook)] = line.Ints();
      line.End();
      return;
    } else if (word == "tree") {
      Want(Block::kShortlist, word);
      ShortlistFile &s = p_->shortlists.back();
      if (line.Int() != static_cast<long>(s.trees.size())) throw std::runtime_error("trees come in codebook order");
      DecisionTree t;
      // Table values run up to the word "nodes". If that word is missing, Int throws at the end of
      // the line, so the loop still ends.
      line.Expect("table");
      while (!line.Peek("nodes")) t.table.push_back(static_cast<std::uint32_t>(line.Int()));
      line.Expect("nodes");
      // Nodes come in groups of four numbers with no separator; an incomplete last group throws
      // for a missing value.
      while (!line.done()) {
        DecisionNode n;
        n.threshold = line.Float();
        n.feature = static_cast<std::uint16_t>(line.Int());
        n.greater = static_cast<std::uint16_t>(line.Int());
        n.not_greater = static_cast<std::uint16_t>(line.Int());
        t.nodes.push_back(n);
      }
      s.trees.push_back(t);
      return;
    } else if (word == "quantization") {
      current_file_ = line.Word();
      // Indexing alone creates the entry, so a file without bins is still recorded. Naming a file
      // again adds to its earlier bins.
      p_->quantization[current_file_];
      block_ = Block::kQuantization;
    } else if (word == "bin") {
      Want(Block::kQuantization, word);
      QuantizationBins &b = p_->quantization[current_file_];
      b.means.push_back(line.Float());
      b.inverse_deviations.push_back(line.Float());
      line.End();
      return;
    } else if (word == "cluster") {
      p_->cluster_file = line.Word();
      p_->cluster_unique = static_cast<int>(line.Int());
      block_ = Block::kCluster;
    } else if (word == "tie") {
      Want(Block::kCluster, word);
      ClusterEntry e;
      e.mixture = line.Word();
      e.component = static_cast<int>(line.Int());
      e.unique = static_cast<int>(line.Int());
      p_->cluster.push_back(e);
      line.End();
      return;
    } else if (word == "vq") {
      p_->vq_file = line.Word();
      block_ = Block::kVq;
    } else if (word == "vq-feature") {
      Want(Block::kVq, word);
      p_->vq_features.push_back({line.Word(), {}});
    } else if (word == "vq-row") {
      Want(Block::kVq, word);
      if (p_->vq_features.empty()) throw std::runtime_error("vq-row before vq-feature");
      std::vector<std::uint8_t> row;
      while (!line.done()) row.push_back(line.Byte());
      p_->vq_features.back().rows.push_back(row);
      return;
    } else if (word == "codebook") {
      p_->codebook_file = line.Word();
      p_->codebook_dimension = static_cast<int>(line.Int());
      block_ = Block::kCodebook;
    } else if (word == "node") {
      Want(Block::kCodebook, word);
      // The stated index must match the position in the vector, as for mixtures and trees.
      if (line.Int() != static_cast<long>(p_->codebook.size())) throw std::runtime_error("nodes come in index order");
      CodebookNode n;
      const std::string kind = line.Word();
      if (kind == "leaf") {
        n.leaf_number = static_cast<std::int32_t>(line.Int());
      } else if (kind == "hyperplane") {
        n.leaf = false;
        n.first = static_cast<int>(line.Int());
        n.second = static_cast<int>(line.Int());
        n.offset = line.Float();
        n.normal = line.Floats();
        // The dimension is known here, because Want accepts a node only after a codebook line has
        // set it.
        if (static_cast<int>(n.normal.size()) != p_->codebook_dimension)
          throw std::runtime_error("the normal needs one value per dimension");
      } else {
        throw std::runtime_error("node is leaf or hyperplane");
      }
      p_->codebook.push_back(n);
    } else if (word == "labeled" || word == "cohorts") {
      current_file_ = line.Word();
      p_->labeled_arrays[current_file_];
      if (word == "cohorts") p_->cohorts_databases.insert(current_file_);
      block_ = Block::kLabeled;
    } else if (word == "entry") {
      // Entries follow one another without a new header: after an entry or its components the open
      // block is kEntry, which is treated as kLabeled here so that Want accepts the next entry.
      if (previous_ == Block::kEntry) previous_ = Block::kLabeled;
      Want(Block::kLabeled, word);
      LabeledMixture e;
      e.label = line.Word();
      e.header.extra1 = line.Float();
      e.header.extra2 = line.Float();
      p_->labeled_arrays[current_file_].push_back(e);
      line.End();
      // Replaces the kLabeled that Want has just set, so that component lines may follow.
      block_ = Block::kEntry;
      return;
    } else if (word == "component") {
      Want(Block::kEntry, word);
      LabeledMixture &e = p_->labeled_arrays[current_file_].back();
      // The header lists and the Gaussians grow together, so one index names the same component in
      // all of them. The order on the line is weight, log weight, extra, occupancy, then mean and
      // variance.
      e.header.weights.push_back(line.Float());
      e.header.log_weights.push_back(line.Float());
      e.header.extras.push_back(line.Float());
      const float occupancy = line.Float();
      e.gaussians.push_back(parse_gaussian(line, occupancy));
      return;
    } else if (word == "set") {
      const std::string key = line.Word();
      p_->settings.push_back({key, line.Word()});
    } else {
      throw std::runtime_error("unknown directive '" + word + "'");
    }
    // Branches that reach this point must have used every word. Those that return early have
    // already checked the end or read up to it.
    line.End();
  }

 private:
  // A line inside a block keeps the block open.
  void Want(Block block, const std::string &word) {
    // Tests previous_ because Directive has already reset block_; setting block_ again lets the
    // next line continue the block.
    if (previous_ != block) throw std::runtime_error("'" + word + "' outside its block");
    block_ = block;
  }

  void Shortlist(Line &line) {
    ShortlistFile s;
    s.file = line.Word();
    ShortlistHeader &h = s.header;
    h.version = line.Word();
    // The counts are taken as they stand now, so the mixture and feature lines must come before
    // the shortlist line.
    h.codebooks = static_cast<int>(p_->mixtures.size());
    if (!p_->features.empty()) {
      h.gaussians_per_codebook = p_->features[0].gaussians;
      h.feature = p_->features[0].name;
    }
    if (h.version == "1.1" || h.version == "2") {
      h.partitions = static_cast<int>(line.Int());
      if (h.gaussians_per_codebook != 48) throw std::runtime_error("versions 1.1 and 2 hold 48 Gaussians per codebook");
    } else if (h.version == "3") {
      h.partitions = static_cast<int>(line.Int());
      h.method = line.Word();
      h.compute_structure = line.Word();
      h.attribute = line.Word();
      h.partitioning_file = line.Word();
      // The word "codebook" stands for the file named by the codebook directive, which must
      // therefore come earlier in the text.
      if (h.partitioning_file == "codebook") {
        s.hash_of_codebook = true;
        h.partitioning_file = p_->codebook_file;
      }
      // The count is marked for writing when it differs from 48 or when the line states it, so an
      // explicit 48 is marked too.
      h.write_gaussians_per_codebook = h.gaussians_per_codebook != 48;
      if (!line.done()) {
        h.gaussians_per_codebook = static_cast<int>(line.Int());
        h.write_gaussians_per_codebook = true;
      }
    } else if (h.version != "4") {
      throw std::runtime_error("shortlist versions are 1.1, 2, 3 and 4");
    }
    // Leaf and tree lines that follow add to this last element.
    p_->shortlists.push_back(s);
  }

  Package *p_;
  Block block_ = Block::kNone;
  Block previous_ = Block::kNone;
  std::string current_file_;
};

}  // namespace

bool ParseDescription(const std::string &text, Package *package, std::string *error) {
  Parser parser(package);
  std::istringstream in(text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    // Empty and comment lines are counted too, so the number in an error matches the line in the
    // text.
    ++number;
    Line line(raw);
    if (line.empty()) continue;
    try {
      parser.Directive(line);
    } catch (const std::exception &e) {
      *error = "line " + std::to_string(number) + ": " + e.what();
      // Parsing stops at the first error, and the package keeps whatever was stored before it.
      return false;
    }
  }
  return true;
}

}  // namespace model_writer
