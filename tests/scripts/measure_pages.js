// Measures a built page as the browser lays it out: the contrast of every coloured
// name with what is directly behind it, tables against their cards, the page's width,
// where the content starts, tap targets and text sizes. The figures go into a
// <pre id="measured"> (percent-encoded JSON) for --dump-dom to carry out.
(function () {
  var probe = document.createElement('span');
  document.body.appendChild(probe);
  // Any CSS colour as [r, g, b, a] in sRGB, 0..1.
  function rgba(c) {
    probe.style.color = '';
    probe.style.color = 'color(from ' + c + ' srgb r g b / alpha)';
    var s = getComputedStyle(probe).color;
    var n = s.replace(/^color\(srgb/, '').match(/-?[\d.]+(?:e-?\d+)?/g).map(Number);
    if (n.length < 4) n.push(1);
    return n.map(function (v) { return Math.min(1, Math.max(0, v)); });
  }
  function luminance(c) {
    var l = c.slice(0, 3).map(function (v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
  }
  // The colour behind an element: its own background and its ancestors', laid over
  // one another down to the first opaque one (or the canvas).
  function behind(el) {
    var layers = [];
    for (var n = el; n; n = n.parentElement) {
      var b = rgba(getComputedStyle(n).backgroundColor);
      if (b[3] > 0) layers.push(b);
      if (b[3] >= 1) break;
    }
    var c = [1, 1, 1];
    for (var i = layers.length - 1; i >= 0; i--) {
      var a = layers[i][3];
      c = [0, 1, 2].map(function (k) { return a * layers[i][k] + (1 - a) * c[k]; });
    }
    return c;
  }
  function visible(el) { var r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0; }
  function ownText(el) {
    for (var c = el.firstChild; c; c = c.nextSibling)
      if (c.nodeType === 3 && c.data.trim()) return c.data.trim();
    return '';
  }
  var out = { names: [], tables: [], nav: [], small: [] };
  var all = document.body.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var el = all[i], text = ownText(el);
    if (!text || el === probe || el.id === 'measured' || !visible(el)) continue;
    var size = parseFloat(getComputedStyle(el).fontSize);
    if (size < 12) out.small.push({ text: text.slice(0, 40), size: size });
    var f = el.closest('font[color]');
    if (!f || getComputedStyle(el).color !== getComputedStyle(f).color) continue;
    var fg = rgba(getComputedStyle(el).color), bg = behind(el);
    var l1 = luminance(fg), l2 = luminance(bg);
    out.names.push({ text: text.slice(0, 40), color: f.getAttribute('color'),
                     nested: !!(f.parentElement && f.parentElement.closest('font[color]')),
                     ratio: (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05) });
  }
  // A name's word broken inside: its letters on more than one line.
  out.brokenWords = [];
  var names = document.querySelectorAll('font[color]');
  for (var w = 0; w < names.length && out.brokenWords.length < 20; w++) {
    if (!visible(names[w])) continue;
    for (var c = names[w].firstChild; c; c = c.nextSibling) {
      if (c.nodeType !== 3) continue;
      var re = /\S+/g, m;
      while ((m = re.exec(c.data))) {
        var range = document.createRange();
        range.setStart(c, m.index);
        range.setEnd(c, m.index + m[0].length);
        var tops = {};
        var rects = range.getClientRects();
        for (var q = 0; q < rects.length; q++)
          if (rects[q].width > 0) tops[Math.round(rects[q].top)] = true;
        if (Object.keys(tops).length > 1) out.brokenWords.push(m[0].slice(0, 40));
      }
    }
  }
  // Tables in their cards: whether the first row's first and last cells can be seen
  // without scrolling, and how many lines the cells of the row take.
  out.edges = [];
  var cards = document.querySelectorAll('.card table.grid tbody tr:first-child');
  for (var e = 0; e < cards.length; e++) {
    var row = cards[e], box = row.closest('.card').getBoundingClientRect();
    var first = row.firstElementChild.getBoundingClientRect(), last = row.lastElementChild.getBoundingClientRect();
    var where = row.closest('table').className + ': card ' + Math.round(box.left) + '-' + Math.round(box.right) +
                ', first cell ' + Math.round(first.left) + '-' + Math.round(first.right) +
                ', last cell ' + Math.round(last.left) + '-' + Math.round(last.right);
    out.edges.push({ table: where, firstSeen: first.left >= box.left - 1 && first.right <= box.right + 1,
                     lastSeen: last.left >= box.left - 1 && last.right <= box.right + 1 });
  }
  // The most lines any cell of a leaders row takes.
  function lines(node) {
    var range = document.createRange();
    range.selectNodeContents(node);
    var tops = [], rects = range.getClientRects();
    for (var i = 0; i < rects.length; i++) {
      if (!(rects[i].width > 0 && rects[i].height > 0)) continue;
      var t = rects[i].top;
      if (!tops.some(function (o) { return Math.abs(o - t) < rects[i].height / 2; })) tops.push(t);
    }
    return tops.length;
  }
  out.leaderLines = [];
  var leaders = document.querySelectorAll('table.leaders tbody tr');
  for (var r2 = 0; r2 < leaders.length && r2 < 30; r2++) {
    var most = 0;
    for (var cell = leaders[r2].firstElementChild; cell; cell = cell.nextElementSibling)
      most = Math.max(most, lines(cell));
    out.leaderLines.push(most);
  }
  // Each record's chart: the labels of its time axis and of its date axis.
  out.charts = [];
  var charts = document.querySelectorAll('svg.chart');
  for (var h = 0; h < charts.length; h++)
    out.charts.push({ times: charts[h].querySelectorAll('.time-axis text').length,
                      dates: charts[h].querySelectorAll('.date-axis text').length,
                      steps: charts[h].querySelectorAll('circle').length });
  var tables = document.querySelectorAll('table');
  for (var t = 0; t < tables.length; t++) {
    var card = tables[t].closest('.card');
    if (!card) continue;
    var cs = getComputedStyle(card);
    var room = card.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    out.tables.push({ width: tables[t].getBoundingClientRect().width, room: room,
                      scrolls: cs.overflowX === 'auto' || cs.overflowX === 'scroll' });
  }
  var links = document.querySelectorAll('.top a, .top summary');
  for (var k = 0; k < links.length; k++)
    if (visible(links[k])) {
      var r = links[k].getBoundingClientRect();
      out.nav.push({ text: links[k].textContent.trim().slice(0, 30), height: r.height, bottom: r.bottom });
    }
  var main = document.querySelector('main');
  out.mainTop = main ? main.getBoundingClientRect().top : -1;
  out.viewport = [innerWidth, innerHeight];
  out.pageWidth = document.documentElement.scrollWidth;
  out.emptyMail = document.querySelectorAll('a[href="mailto:"]').length;
  // Rows of a long table still held back once the page has loaded.
  out.hiddenRows = 0;
  var rows = document.querySelectorAll('table.long > tbody > tr');
  for (var hr = 0; hr < rows.length; hr++)
    if (getComputedStyle(rows[hr]).display === 'none') out.hiddenRows++;
  var text = 'MEASURED:' + encodeURIComponent(JSON.stringify(out)) + ':END';
  // In a frame of a phone's width (a headless window is never that narrow) the
  // figures go to the page around it.
  if (window.parent !== window) {
    window.parent.postMessage(text, '*');
    return;
  }
  var pre = document.createElement('pre');
  pre.id = 'measured';
  pre.textContent = text;
  document.body.appendChild(pre);
})();
