#!/usr/bin/python3
"""A strict checker of built pages: a doctype first, the character set declared
first in <head>, known elements only, every element closed in order, no duplicate
attributes or ids. It allows the legacy <font> tag and the attributes the rows are
written with, and lets <font> end with its cell as browsers do. Prints one line per
problem; exits 1 when there is any."""
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
# Elements whose end tag may be left out.
OPTIONAL_END = {"p", "li", "dt", "dd", "tr", "td", "th", "thead", "tbody", "tfoot", "option", "font"}
KNOWN = VOID | OPTIONAL_END | {
    "html", "head", "body", "title", "style", "script", "main", "nav", "section", "footer", "header", "div",
    "span", "a", "b", "i", "em", "strong", "small", "h1", "h2", "h3", "table", "caption", "ul", "ol", "dl",
    "pre", "code", "details", "summary", "svg", "polyline", "circle", "line", "path", "text", "g", "title",
    "center"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems, self.stack, self.ids = [], [], set()
        self.doctype = self.seen_start = False
        self.head_first = None

    def problem(self, text):
        self.problems.append("line %d: %s" % (self.getpos()[0], text))

    def handle_decl(self, decl):
        if decl.lower() == "doctype html" and not self.seen_start:
            self.doctype = True

    def handle_starttag(self, tag, attrs):
        if not self.doctype and not self.seen_start:
            self.problem("no <!DOCTYPE html> before the first element")
        self.seen_start = True
        names = [n for n, _ in attrs]
        if len(names) != len(set(names)):
            self.problem("duplicate attribute on <%s>" % tag)
        if tag not in KNOWN:
            self.problem("unknown element <%s>" % tag)
        if self.stack and self.stack[-1] == "head" and self.head_first is None:
            self.head_first = tag == "meta" and any(n in ("charset",) for n in names)
            if not self.head_first:
                self.problem("the first element in <head> is <%s>, not the character set" % tag)
        for n, v in attrs:
            if n == "id":
                if v in self.ids:
                    self.problem("duplicate id %r" % v)
                self.ids.add(v)
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID and self.stack and self.stack[-1] == tag:
            self.stack.pop()  # <polyline .../> in an inline SVG

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if tag not in self.stack:
            self.problem("</%s> without its start tag" % tag)
            return
        while self.stack and self.stack[-1] != tag:
            open_tag = self.stack.pop()
            if open_tag not in OPTIONAL_END:
                self.problem("<%s> left open before </%s>" % (open_tag, tag))
        self.stack.pop()

    def close(self):
        super().close()
        for tag in self.stack:
            if tag not in OPTIONAL_END | {"html", "body"}:
                self.problem("<%s> never closed" % tag)
        if self.head_first is None:
            self.problem("no <head> with a character set")


def main(paths):
    bad = 0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        checker = Checker()
        checker.feed(data.decode("utf-8" if b'charset="utf-8"' in data[:400] else "cp1252", errors="replace"))
        checker.close()
        for p in checker.problems:
            print("%s: %s" % (path, p))
        bad += len(checker.problems)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
