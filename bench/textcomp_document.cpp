// links: textcomp_core
// The text server on a 1 MB plain-text document: opening (reading the
// stored form), laying it out with word wrap at the printed page's width,
// breaking it into pages, and printing it to PNG pages; beside enscript
// laying out the same file to PostScript.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"
#include "textserver/layout.h"
#include "textserver/pad.h"
#include "textserver/stored_form.h"

namespace {

const std::string& Text() {
  static const std::string text = [] {
    std::string t;
    unsigned seed = 7;
    const char* words[] = {"the", "stream", "of", "values", "flows", "through", "each", "component",
                           "and", "diagram", "column\t", "queue", "reads", "writes", "a", "matrix"};
    int col = 0;
    while (t.size() < (1u << 20)) {
      seed = seed * 1103515245u + 12345u;
      const char* w = words[(seed >> 16) % 16];
      t += w;
      col += static_cast<int>(std::char_traits<char>::length(w)) + 1;
      if (col > 60 + static_cast<int>((seed >> 8) % 40)) {
        t += "\r\n";
        col = 0;
      } else {
        t += ' ';
      }
    }
    return t;
  }();
  return text;
}

const std::string& TextFile() {
  static const std::string path = [] {
    std::string p = "/tmp/textcomp-bench.txt";
    std::ofstream(p, std::ios::binary) << Text();
    return p;
  }();
  return path;
}

void BM_OpenPlainText(benchmark::State& state) {
  const std::string& t = Text();
  for (auto _ : state) {
    auto d = textcomp::ReadStoredForm(reinterpret_cast<const unsigned char*>(t.data()), t.size());
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_OpenPlainText)->Unit(benchmark::kMillisecond);

void BM_StoreAndReadStoredForm(benchmark::State& state) {
  textcomp::StoredDocument d;
  d.font = textcomp::DefaultFont();
  d.text = Text();
  for (auto _ : state) {
    auto bytes = textcomp::WriteStoredForm(d);
    auto back = textcomp::ReadStoredForm(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(back.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size() * 2));
}
BENCHMARK(BM_StoreAndReadStoredForm)->Unit(benchmark::kMillisecond);

void BM_WrapAndPaginate(benchmark::State& state) {
  HDC dc = CreateDC(nullptr, parvane::gui::kPrinterName, nullptr, nullptr);
  LOGFONT lf = textcomp::DefaultFont();
  lf.lfHeight = 28;
  HFONT font = CreateFontIndirect(&lf);
  SelectObject(dc, font);
  size_t pages = 0;
  for (auto _ : state) {
    textcomp::TextMeasure m = textcomp::TextMeasure::From(dc, 32);
    auto lines = textcomp::LayoutLines(Text(), m, 975);
    pages = textcomp::PageStarts(lines.size(), m.height, 1266).size();
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = static_cast<double>(pages);
  DeleteDC(dc);
  DeleteObject(font);
}
BENCHMARK(BM_WrapAndPaginate)->Unit(benchmark::kMillisecond);

// The whole path through the document and its view: open the file into the
// edit control, paginate at the printer, print every page as PNG, in
// batches so that the printer's kept pages stay few.
void BM_OpenAndPrintToPng(benchmark::State& state) {
  std::string dir = "/tmp/textcomp-bench-pages";
  std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
  setenv("PARVANE_PRINT_DIR", dir.c_str(), 1);
  int pages = 0;
  for (auto _ : state) {
    textcomp::CPadDoc doc;
    doc.Create();
    doc.OpenFile(TextFile());
    pages = doc.View()->Print("bench", 1, 1);
    for (int first = 1; first <= pages; first += 20) {
      parvane::gui::ClearPrintedPages();
      doc.View()->Print("bench", first, first + 19);
    }
    parvane::gui::ClearPrintedPages();
  }
  unsetenv("PARVANE_PRINT_DIR");
  state.counters["pages"] = pages;
}
BENCHMARK(BM_OpenAndPrintToPng)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: enscript laying the same file out into PostScript pages (it
// draws nothing; rendering the PostScript to PNG would take far longer).
void BM_EnscriptLayout(benchmark::State& state) {
  if (std::system("command -v enscript >/dev/null 2>&1") != 0) {
    state.SkipWithError("enscript is not installed");
    return;
  }
  std::string cmd = "enscript -q -b 'File: $n' --footer='Page: $%' -fHelvetica12 -o /tmp/textcomp-bench.ps " +
                    TextFile();
  for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_EnscriptLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
