// Page reading cost on a generated topic page of 1,000 floors (about 2 MB): gumbo's bare
// parse against the tree build and the full topic reader; the same floors without the table
// and the icon, which the direct tree builder takes, against the HTML5 parser; and a topic
// list page of 200 items. Figures are MB/s of page body.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "parse/dom.h"
#include "parse/markup_check.h"
#include "parse/readers.h"

namespace {

using quorvan::parse::Document;

// One floor as the site renders it: author block, time, and a body with the usual rich
// elements. About 2 KB, so that 1,000 floors make a 2 MB page.
std::string floorHTML(int i, bool plain = false) {
  // The decimal floor number goes into the element id, data-floor, the visible floor label, the
  // avatar and upload paths and the author's name, so all of them agree within a floor and differ
  // between floors.
  const std::string n = std::to_string(i);
  std::string s;
  s += "<li class=\"post-item post-entry\" id=\"post-" + n + "\" data-floor=\"" + n + "\">\n";
  s += "  <div class=\"post-head\">\n";
  s += "    <img class=\"avatar\" src=\"/avatar/" + n + ".png\" alt=\"\">\n";
  // Authors repeat every 97 floors: floor 1 links to /user/1001, floor 97 to /user/1000 and floor
  // 98 to /user/1001 again. The badge below uses the same expression, so its UID matches the link.
  s += "    <a class=\"post-author\" href=\"/user/" + std::to_string(1000 + i % 97) + "\">用户" + n + "</a>\n";
  s += "    <span class=\"user-uid-badge\">UID " + std::to_string(1000 + i % 97) + "</span>\n";
  // Floors are one minute apart, so floor 1000 carries 1700060000. The sum is plain int arithmetic
  // and stays below the 32-bit limit for any floor count used here. The visible text is the same
  // on each floor; only the attribute varies.
  s += "    <span class=\"post-time\" data-performance-time=\"" + std::to_string(1700000000 + i * 60) +
       "\">3 小时前</span>\n";
  s += "    <span class=\"post-floor\">#" + n + "</span>\n";
  s += "  </div>\n";
  s += "  <div class=\"post-content\">\n";
  s += "<p>楼主说的这个问题我之前也遇到过，升级到 Ubuntu 24.04 之后 nginx 的配置文件需要改一下，"
       "具体可以参考 <a href=\"https://example.org/docs/nginx/reverse-proxy\">这篇文章</a>。</p>\n";
  // A quote inside a quote, with inline code in the inner one, so each floor makes the tree nest
  // deeper than its paragraphs do.
  s += "<blockquote><p>引用 <a href=\"/user/42\">@admin</a> 的回复：</p>"
       "<blockquote>另外记得把 <code>proxy_buffering off</code> 加上，否则 SSE 会卡住。</blockquote></blockquote>\n";
  s += "<ul><li>内存占用从 2.3GB 降到了 800MB 左右</li><li>CPU 占用基本不变</li>"
       "<li>详见 <a href=\"/topic/" + std::to_string(5000 + i) + "?floor=3\">/topic/" + std::to_string(5000 + i) +
       "?floor=3</a></li></ul>\n";
  // The named and the numeric character reference make the parser decode text instead of only
  // copying it; the second one becomes a four-byte UTF-8 character.
  s += "<p>效果还是很明显的&nbsp;&#x1F44D;<br><br>有问题可以继续在这里回复，或者私信我。"
       "顺便吐槽一下，Docker Desktop 在 macOS 上真的太吃资源了！见 /topic/123 和（/user/7）。</p>\n";
  // Line breaks and indentation inside pre are content, unlike the line breaks between the blocks
  // around it.
  s += "<h3>配置片段</h3>\n<pre><code>location /events {\n  proxy_pass http://127.0.0.1:8080;\n"
       "  proxy_buffering off;\n}</code></pre>\n";
  // The second image has no alt attribute, so a floor holds an image with a description and one
  // without.
  s += "<p><img src=\"/uploads/" + n + ".jpg\" alt=\"截图\"><img src=\"/uploads/" + n +
       "b.jpg\"></p>\n<hr>\n<p>PS: 这是第 " + n + " 楼的签名档。</p>\n";
  // The rows stand directly under the table. The HTML5 parsing rules insert a tbody there, so the
  // parsed tree holds an element that the markup does not spell out.
  if (!plain)
    s += "<table><tr><th>版本</th><th>内存</th></tr><tr><td>22.04</td><td>2.3 GB</td></tr>"
         "<tr><td>24.04</td><td>800 MB</td></tr></table>\n";
  s += "<p><span class=\"mention\">@楼主</span> "
       "<em>补充</em>一句：<strong>记得备份</strong>，<a href=\"https://example.org/backup?lang=zh&amp;v=2\">"
       "备份教程</a>里有详细步骤，另外 <a href=\"/user/" + n + "\">我的主页</a> 也有整理。</p>\n";
  s += "  </div>\n";
  s += "  <div class=\"post-actions\"><a class=\"reply\" href=\"#reply\">回复</a>";
  // An svg element switches an HTML5 parser to its rules for foreign content until the closing
  // tag.
  if (!plain) s += "<svg viewBox=\"0 0 16 16\"><path d=\"M1 1h14v14H1z\"></path></svg>";
  s += "</div>\n";
  s += "</li>\n";
  return s;
}

std::string topicPage(int floors, bool plain = false) {
  std::string s =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"csrf-token\" content=\"abc\"><title>基准主题</title></head><body>\n"
      "<nav class=\"breadcrumb\"><a href=\"/\">首页</a> › <a href=\"/forum/12-dev\">开发</a></nav>\n"
      "<h1 class=\"post-content-title\">一个很长的主题</h1>\n<ul class=\"post-list\">\n";
  // Floors count from 1, as their labels do. The plain page is shorter for the same number of
  // floors, so compare the two by MB/s, not by time per iteration.
  for (int i = 1; i <= floors; ++i) s += floorHTML(i, plain);
  s += "</ul></body></html>\n";
  return s;
}

std::string listItem(int i) {
  const std::string n = std::to_string(i);
  // Items 1, 26, 51 and so on up to 176 are pinned: 8 of the 200 on the benchmark's page.
  std::string s = i % 25 == 1 ? "<li class=\"post-item topic-pinned\" data-id=\"" : "<li class=\"post-item\" data-id=\"";
  s += n + "\">\n";
  s += "  <div class=\"post-avatar\"><a href=\"/user/" + std::to_string(100 + i % 37) +
       "\"><img src=\"/avatar/" + n + ".png\" alt=\"\"></a></div>\n";
  s += "  <div class=\"post-body\">\n";
  s += "    <a class=\"post-title\" href=\"/topic/" + std::to_string(90000 + i) +
       "\">升级到 Ubuntu 24.04 之后 nginx 反向代理的 SSE 卡住了，求助 #" + n + "</a>\n";
  s += "    <div class=\"post-meta\">\n";
  s += "      <span class=\"post-forum-meta\"><a href=\"/forum/" + std::to_string(i % 9) + "\">开发</a></span>\n";
  s += "      <span><a href=\"/user/" + std::to_string(100 + i % 37) + "\">用户" + n + "</a></span>\n";
  // Times run backwards by ten minutes an item, newest first: item 200 carries 1699880000.
  s += "      <span data-performance-time=\"" + std::to_string(1700000000 - i * 600) + "\">3 小时前</span>\n";
  // The count is bare text right after the icon in the same span, with no class to find it by. It
  // runs from 0 to 49, so item 50 shows 0.
  s += "      <span><svg class=\"icon\" viewBox=\"0 0 16 16\"><path d=\"M1 1h14v10H5l-4 4z\"></path></svg>" +
       std::to_string(i % 50) + "</span>\n";
  s += "    </div>\n  </div>\n</li>\n";
  return s;
}

std::string listPage(int items) {
  std::string s =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>最新主题</title></head><body>\n"
      "<nav><a href=\"/\">首页</a> <a href=\"/forum/3-tech\">技术</a></nav>\n<ul class=\"post-list\">\n";
  for (int i = 1; i <= items; ++i) s += listItem(i);
  s += "</ul></body></html>\n";
  return s;
}

const std::string& page() {
  // Built on the first call and kept until the program ends. Callers take the reference before
  // their timed loop, so generating the page is not measured, and benchmarks that share it read
  // identical bytes.
  static const std::string p = topicPage(1000);
  return p;
}

// The same floors without the table and the icon: a page that the direct tree builder takes.
const std::string& plainPage() {
  static const std::string p = topicPage(1000, true);
  return p;
}

void gumboParse(benchmark::State& state, GumboOptions opts) {
  const std::string& body = page();
  for (auto _ : state) {
    // gumbo's output points into the input buffer, so the body must outlive it; the static page
    // does.
    GumboOutput* out = gumbo_parse_with_options(&opts, body.data(), body.size());
    benchmark::DoNotOptimize(out);
    // Freeing needs the same options as parsing, because they carry the deallocator. It stays
    // inside the loop, so its cost is part of the figure and memory does not grow with the
    // iterations.
    gumbo_destroy_output(&opts, out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// gumbo's parse and free with its default options.
void BM_GumboBareParse(benchmark::State& state) { gumboParse(state, kGumboDefaultOptions); }
BENCHMARK(BM_GumboBareParse)->Unit(benchmark::kMillisecond);

// The same without recording parse errors, as the readers parse.
void BM_GumboParseNoErrors(benchmark::State& state) {
  GumboOptions opts = kGumboDefaultOptions;
  // The default of -1 records errors without limit; 0 records none. The defaults are a shared
  // constant, hence the local copy.
  opts.max_errors = 0;
  gumboParse(state, opts);
}
BENCHMARK(BM_GumboParseNoErrors)->Unit(benchmark::kMillisecond);

// gumbo's parse plus the copy into the readers' tree.
void BM_DocumentParse(benchmark::State& state) {
  const std::string& body = page();
  for (auto _ : state) {
    // The document is destroyed at the end of each iteration, so the figure covers tearing the
    // tree down as well as building it.
    Document doc = Document::parse(body);
    benchmark::DoNotOptimize(&doc.root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DocumentParse)->Unit(benchmark::kMillisecond);

// The direct tree builder's document of the plain page.
void BM_DocumentParsePlain(benchmark::State& state) {
  const std::string& body = plainPage();
  for (auto _ : state) {
    Document doc = Document::parse(body);
    benchmark::DoNotOptimize(&doc.root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DocumentParsePlain)->Unit(benchmark::kMillisecond);

// The same page through the HTML5 parser and the copy into the document, for comparison.
void BM_DocumentParsePlainWithParser(benchmark::State& state) {
  const std::string& body = plainPage();
  for (auto _ : state) {
    // Naming the builder forces the HTML5 parser on markup that the default call in
    // BM_DocumentParsePlain gives to the direct builder. Both must read plainPage() for the
    // difference to show the builders alone.
    Document doc = Document::parse(body, quorvan::parse::MarkupLimits{}, 0, Document::Builder::html5Parser);
    benchmark::DoNotOptimize(&doc.root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DocumentParsePlainWithParser)->Unit(benchmark::kMillisecond);

void BM_ParseTopicHTMLPlain(benchmark::State& state) {
  const std::string& body = plainPage();
  for (auto _ : state) benchmark::DoNotOptimize(quorvan::parse::parseTopicHTML(body).posts.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseTopicHTMLPlain)->Unit(benchmark::kMillisecond);

void BM_ParseTopicHTML(benchmark::State& state) {
  const std::string& body = page();
  std::size_t posts = 0;
  for (auto _ : state) {
    const auto result = quorvan::parse::parseTopicHTML(body);
    // Kept outside the loop to be reported as a counter: a value other than 1000 means that the
    // reader did not find every generated floor, and the speed is then not that of a full read.
    posts = result.posts.size();
    benchmark::DoNotOptimize(posts);
  }
  state.counters["posts"] = static_cast<double>(posts);
  state.counters["page_MB"] = static_cast<double>(body.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseTopicHTML)->Unit(benchmark::kMillisecond);

void BM_ParseTopicsHTML(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static keeps the page from being built again each time.
  static const std::string body = listPage(200);
  std::size_t topics = 0;
  for (auto _ : state) {
    const auto result = quorvan::parse::parseTopicsHTML(body);
    topics = result.size();
    benchmark::DoNotOptimize(topics);
  }
  state.counters["topics"] = static_cast<double>(topics);
  state.counters["page_KB"] = static_cast<double>(body.size()) / 1e3;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseTopicsHTML)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
