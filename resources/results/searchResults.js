// The organic results of a search engine's result page: the title link of each result, in page
// order, and the link to the next results page.
//
// The program runs this function expression in its own script world as
//     (<this file>)(<candidate profiles>, {"detect": true})
// and reads back a JSON text:
//     {"engine", "method": "profile" | "detected" | "none",
//      "results": [{"url", "title", "href"}], "next", "invalidSelectors": [{"profile", "selector"}]}
//
// The page's scripts cannot reach this world's prototypes and globals, but the page's markup can
// still shadow what a document or a form offers by name (a <form name="body">, an
// <input name="parentElement"> inside a form). So the document is read only through this world's
// own prototype functions, called on the nodes, never through the nodes' own properties.
// It reads the document and never changes it. Each step is linear in the page: every element is
// visited a bounded number of times, and each selector runs once.
(function (candidates, options) {
    'use strict';

    // --- Reading the document through this world's prototypes ---------------------------------

    function member(proto, name) {
        var d = Object.getOwnPropertyDescriptor(proto, name);
        return d.get || d.value;
    }
    var N = Node.prototype;
    var E = Element.prototype;
    var D = Document.prototype;
    var A = HTMLAnchorElement.prototype;
    var nParent = member(N, 'parentElement');
    var nText = member(N, 'textContent');
    var nValue = member(N, 'nodeValue');
    var nContains = member(N, 'contains');
    var eName = member(E, 'localName');
    var eClass = member(E, 'className');
    var eId = member(E, 'id');
    var eChildren = member(E, 'children');
    var eAttr = member(E, 'getAttribute');
    var eHasAttr = member(E, 'hasAttribute');
    var eClosest = member(E, 'closest');
    var eQueryAll = member(E, 'querySelectorAll');
    var eQuery = member(E, 'querySelector');
    var eBox = member(E, 'getBoundingClientRect');
    var hInnerText = member(HTMLElement.prototype, 'innerText');
    var dQueryAll = member(D, 'querySelectorAll');
    var dQuery = member(D, 'querySelector');
    var dByTag = member(D, 'getElementsByTagName');
    var dBody = member(D, 'body');
    var dRoot = member(D, 'documentElement');
    var dWalker = member(D, 'createTreeWalker');
    var dFragment = member(D, 'createDocumentFragment');
    var fQuery = member(DocumentFragment.prototype, 'querySelector');
    var aHref = member(A, 'href');
    var lHref = member(HTMLLinkElement.prototype, 'href');
    var wNext = member(TreeWalker.prototype, 'nextNode');
    var cStyle = getComputedStyle;
    var SHOW_TEXT = NodeFilter.SHOW_TEXT;

    var doc = document;
    var body = dBody.call(doc) || dRoot.call(doc);
    var root = dRoot.call(doc);
    // The location cannot be shadowed: it is a property of the document itself, not of its
    // prototype.
    var here = window.location;
    var pageAddress = here ? String(here.href) : '';
    var savedPage = !/^https?:$/i.test(here ? String(here.protocol) : '');
    var probe = dFragment.call(doc);

    function parentOf(el) { return nParent.call(el); }
    function nameOf(el) { return eName.call(el); }
    function attr(el, name) { return eAttr.call(el, name); }
    function hasAttr(el, name) { return eHasAttr.call(el, name); }
    function textOf(node) { return nText.call(node) || ''; }
    function classOf(el) {
        var value = eClass.call(el);
        return typeof value === 'string' ? value : '';
    }
    function closestOf(el, selector) {
        try {
            return selector ? eClosest.call(el, selector) : null;
        } catch (e) {
            return null;
        }
    }
    function queryIn(el, selector) { return eQuery.call(el, selector); }
    function queryAllIn(el, selector) { return eQueryAll.call(el, selector); }
    function queryDoc(selector) {
        try {
            return selector ? dQueryAll.call(doc, selector) : [];
        } catch (e) {
            return [];
        }
    }
    function queryDocOne(selector) {
        try {
            return dQuery.call(doc, selector);
        } catch (e) {
            return null;
        }
    }
    function isAnchor(el) {
        return el instanceof HTMLAnchorElement && hasAttr(el, 'href');
    }
    function anchors() { return dByTag.call(doc, 'a'); }
    function walkText(el) { return dWalker.call(doc, el, SHOW_TEXT); }
    function nextNode(walker) { return wNext.call(walker); }

    // --- Text and addresses -----------------------------------------------------------------

    function collapse(text) {
        return String(text || '').replace(/\s+/g, ' ').trim();
    }

    function isWebAddress(url) {
        return /^https?:\/\//i.test(url);
    }

    // The address a result link stands for: its resolved href when that is a web address. On a
    // saved page a relative link (an engine's redirect written without its host, /url?q=...)
    // resolves against the file; it counts too, and the program unwraps it from its attribute.
    function linkAddress(a) {
        var url = aHref.call(a);
        if (isWebAddress(url))
            return url;
        if (!savedPage)
            return null;
        var raw = collapse(attr(a, 'href'));
        if (!raw || raw.charAt(0) === '#' || /^[a-zA-Z][a-zA-Z0-9+.\-]*:/.test(raw))
            return null;
        return relativeRedirectHost(raw) !== null ? url : null;
    }

    // The site that a relative redirect link (as a saved page holds it) leads to; null when the
    // link is no redirect.
    function relativeRedirectHost(raw) {
        var q = raw.indexOf('?');
        var path = (q >= 0 ? raw.slice(0, q) : raw).replace(/^\/\/[^\/]*/, '');
        return redirectHost(path, q >= 0 ? raw.slice(q).split('#')[0] : '');
    }

    var headingSelector = 'h1,h2,h3,h4,h5,h6,[role="heading"]';

    // An engine's address line: a host, maybe with a scheme, then a path or breadcrumbs.
    var addressLine = /^(https?:\/\/)?[\w\u00a0-\uffff-]+(\.[\w\u00a0-\uffff-]+)+\.?(\s*[\/›>»:]\s*.*)?$/i;

    function titleOf(a) {
        // A link that holds a heading (or a part called its title) shows its title there; the
        // rest of it is the site's name and address that engines print inside the same link.
        var part = queryIn(a, headingSelector) || queryIn(a, '[class*="title" i]:not([class*="subtitle" i]), [data-testid*="title" i], [data-test-id*="title" i]');
        var text = part ? collapse(hInnerText.call(part)) : '';
        if (!text) {
            text = collapse(hInnerText.call(a));
            var inner = queryAllIn(a, 'cite, span, div, p, small');
            for (var i = 0; i < inner.length && i < 20; ++i) {
                var line = collapse(hInnerText.call(inner[i]));
                if (line && line !== text && (nameOf(inner[i]) === 'cite' || addressLine.test(line))) {
                    var at = text.indexOf(line);
                    if (at >= 0)
                        text = collapse(text.slice(0, at) + ' ' + text.slice(at + line.length));
                }
            }
        }
        if (!text)
            text = collapse(attr(a, 'aria-label'));
        if (!text)
            text = collapse(attr(a, 'title'));
        if (!text) {
            var img = queryIn(a, 'img[alt]');
            if (img)
                text = collapse(attr(img, 'alt'));
        }
        return text;
    }

    function hostOf(url) {
        var m = /^[a-z][a-z0-9+.\-]*:\/\/(?:[^\/?#@]*@)?(\[[^\]]*\]|[^\/?#:]*)/i.exec(url);
        return m ? m[1].toLowerCase() : '';
    }

    function decodeComponent(text) {
        try {
            return decodeURIComponent(text.replace(/\+/g, ' '));
        } catch (e) {
            return text;
        }
    }

    function queryValue(search, name) {
        var pattern = new RegExp('[?&]' + name + '=([^&#]*)');
        var m = pattern.exec(search);
        return m ? decodeComponent(m[1]) : null;
    }

    function base64UrlText(text) {
        try {
            var plain = text.replace(/-/g, '+').replace(/_/g, '/');
            while (plain.length % 4)
                plain += '=';
            return atob(plain);
        } catch (e) {
            return '';
        }
    }

    // Where an engine's redirect link leads, judged from its path and query: the host of the
    // target, '' for a redirect whose target is not in the link (Baidu's link?url=), null for a
    // link that is no redirect. Only for telling which site a link leads to; the program does
    // the real unwrapping.
    function redirectHost(path, search) {
        var value = null;
        if (path === '/url')
            value = queryValue(search, 'q') || queryValue(search, 'url');
        else if (path === '/l/' || path === '/l')
            value = queryValue(search, 'uddg');
        else if (path === '/ck/a') {
            var encoded = queryValue(search, 'u') || '';
            if (encoded.slice(0, 2) === 'a1')
                value = base64UrlText(encoded.slice(2));
        } else if (path.indexOf('/RU=') >= 0) {
            var rest = path.slice(path.indexOf('/RU=') + 4);
            var end = rest.search(/\/R[KS]=/);
            value = decodeComponent(end >= 0 ? rest.slice(0, end) : rest);
        }
        if (value === null && search.length > 1 && /=https?(:|%3a)/i.test(search)) {
            // Any other link that carries a web address as a parameter leads there.
            var m = /[?&][^=&]*=(https?(?::|%3a)[^&#]*)/i.exec(search);
            if (m)
                value = decodeComponent(m[1]);
        }
        if (value !== null)
            return isWebAddress(value) ? hostOf(value) || null : null;
        if (/^\/(link|baidu\.php|clck|click|redirect|rd|r)(\/|$)/i.test(path) && search.length > 1)
            return '';
        return null;
    }

    // A link's facts for judging it: its address, the host it leads to, and whether it is an
    // engine's redirect. Null when it leads nowhere on the web.
    function linkFacts(a) {
        var url = linkAddress(a);
        if (!url)
            return null;
        if (!isWebAddress(url)) {
            // A saved page's relative redirect link.
            var relative = relativeRedirectHost(collapse(attr(a, 'href')));
            return { url: url, host: relative || 'opaque:' + url, redirect: true, via: '', search: '' };
        }
        // The parts of the resolved address, which the browser gives in its normal form.
        var parts = /^https?:\/\/(?:[^\/?#@]*@)?(\[[^\]]*\]|[^\/?#:]*)[^\/?#]*([^?#]*)(\?[^#]*)?/i.exec(url);
        var host = parts ? parts[1].toLowerCase() : '';
        var path = parts ? parts[2] || '/' : '/';
        var search = parts && parts[3] ? parts[3] : '';
        var target = redirectHost(path, search);
        if (target !== null)
            return { url: url, host: target || 'opaque:' + url, redirect: true, via: host, search: search };
        return { url: url, host: host, redirect: false, via: '', search: search };
    }

    // The click counters of ad networks and of the engines' own ads: such a link is an ad,
    // whatever its page calls it.
    var adClick = /^[a-z]+:\/\/([^\/?#]*\.)?(googleadservices\.|doubleclick\.|adservice\.|yabs\.yandex\.)|^[^?#]*\/(aclk|aclick|cbclk2?|y\.js|baidu\.php|pagead\/aclk)([\/?#]|$)/i;

    function isAdClick(url) {
        return adClick.test(url);
    }

    // The name of a site without its public suffix and subdomains, enough to tell an engine's
    // own pages (www.google.de, accounts.google.com) from other sites.
    var secondLevel = /^(co|com|net|org|gov|edu|ac|or|ne|go|gob|mil|nic|ltd|plc|sch|info|biz)$/;
    var siteNames = new Map();
    function siteName(host) {
        var name = siteNames.get(host);
        if (name !== undefined)
            return name;
        var labels = String(host || '').replace(/\.$/, '').split('.');
        var i = labels.length - 2;
        if (i > 0 && labels[labels.length - 1].length === 2 && secondLevel.test(labels[i]))
            --i;
        name = labels.length < 2 ? labels[0] || '' : labels[i];
        siteNames.set(host, name);
        return name;
    }

    // --- Selectors ------------------------------------------------------------------------------

    var invalidSelectors = [];
    var reported = Object.create(null);

    // The selectors of a list that the browser accepts, joined into one; the others are reported.
    function selectorList(profile, list) {
        if (typeof list === 'string')
            list = [list];
        if (!Array.isArray(list))
            return '';
        var valid = [];
        for (var i = 0; i < list.length; ++i) {
            var selector = list[i];
            if (typeof selector !== 'string' || !selector.trim())
                continue;
            try {
                fQuery.call(probe, selector);
                valid[valid.length] = selector;
            } catch (e) {
                var key = profile + '\u0000' + selector;
                if (!reported[key]) {
                    reported[key] = true;
                    invalidSelectors[invalidSelectors.length] = { profile: profile, selector: selector };
                }
            }
        }
        return valid.join(', ');
    }

    // The title link that a selector's match stands for: the match itself, the link around it,
    // or the first link inside it.
    function titleLink(el) {
        if (isAnchor(el))
            return el;
        var around = closestOf(el, 'a[href]');
        if (around && isAnchor(around))
            return around;
        var inside = queryIn(el, 'a[href]');
        return inside && isAnchor(inside) ? inside : null;
    }

    // --- Ads ------------------------------------------------------------------------------------

    var labelEnd = /[\s:·•|\u00b7\u2022\u2013\u2014-]+$/;

    function labelSet(list) {
        var set = Object.create(null);
        var any = false;
        for (var i = 0; i < list.length; ++i) {
            if (typeof list[i] === 'string' && list[i].trim()) {
                set[collapse(list[i]).toLowerCase()] = true;
                any = true;
            }
        }
        return any ? set : null;
    }

    // The elements that show one of the labels as a short text of their own: an element whose
    // whole text is the label (a result that merely mentions the word in its snippet is no ad),
    // or that carries it as its accessible name. One walk over the document's texts, which looks
    // closer only at short texts that begin like a label.
    function labelElements(labels) {
        var found = [];
        var firsts = Object.create(null);
        for (var label in labels)
            firsts[label.charAt(0)] = true;
        var walker = walkText(body);
        var node;
        while ((node = nextNode(walker))) {
            var value = nValue.call(node);
            var length = value.length;
            if (length > 40)
                continue;
            // Most texts between tags are white space alone; a label begins with its first letter.
            var at = 0;
            while (at < length && value.charCodeAt(at) <= 32)
                ++at;
            if (at === length || !firsts[value.charAt(at).toLowerCase()])
                continue;
            var text = collapse(value).toLowerCase().replace(labelEnd, '');
            var parent = parentOf(node);
            if (!parent || !labels[text])
                continue;
            var whole = collapse(textOf(parent)).toLowerCase().replace(labelEnd, '');
            if (whole === text || whole.length <= 24)
                found[found.length] = parent;
        }
        var named = queryDoc('[aria-label]:not(a)');
        for (var j = 0; j < named.length && j < 2000; ++j) {
            if (labels[collapse(attr(named[j], 'aria-label')).toLowerCase()])
                found[found.length] = named[j];
        }
        return found;
    }

    // Whether a block holds one of the label elements.
    function hasLabel(block, labelled) {
        for (var i = 0; i < labelled.length; ++i) {
            if (nContains.call(block, labelled[i]))
                return true;
        }
        return false;
    }

    // --- Profiles -------------------------------------------------------------------------------

    // Whether a link is the engine's own page for the same words (its news, images or videos for
    // them), which no result is.
    var ownSite = null;
    function ownSearch(a) {
        if (ownSite === null) {
            ownSite = { words: searchWords() };
            ownSite.name = engineSite(ownSite.words);
        }
        var facts = linkFacts(a);
        return !!(facts && !facts.redirect && ownSite.name && ownSite.words && siteName(facts.host) === ownSite.name && carriesWords(facts.search, ownSite.words));
    }

    var encodedWords = { words: null, forms: [] };
    function carriesWords(search, words) {
        if (!search || !words)
            return false;
        if (encodedWords.words !== words) {
            var encoded = encodeURIComponent(words).toLowerCase();
            encodedWords = { words: words, forms: [encoded, encoded.replace(/%20/g, '+')] };
        }
        var query = search.toLowerCase();
        return query.indexOf(encodedWords.forms[0]) >= 0 || query.indexOf(encodedWords.forms[1]) >= 0;
    }

    // Every link of the page that leads somewhere on the web.
    function webLinks() {
        return linksOf(anchors(), Infinity);
    }

    function pageTestOf(profile) {
        return typeof profile.pageTest === 'string' ? selectorList(String(profile.name || ''), [profile.pageTest]) : '';
    }
    // Whether any profile's page test holds here, asked once with all of them: on a page that no
    // profile knows, the document is searched once instead of once for each profile.
    var anyPageTest = null;
    function somePageTestHolds(list) {
        if (anyPageTest === null) {
            var tests = [];
            for (var i = 0; i < list.length; ++i) {
                var other = list[i];
                if (other && typeof other === 'object' && other.addressMatch !== true) {
                    var test = pageTestOf(other);
                    if (test)
                        tests[tests.length] = test;
                }
            }
            anyPageTest = tests.length > 0 && queryDocOne(tests.join(', ')) !== null;
        }
        return anyPageTest;
    }
    function applies(profile, list) {
        if (profile.addressMatch === true)
            return true;
        if (!somePageTestHolds(list))
            return false;
        var test = pageTestOf(profile);
        return !!test && queryDocOne(test) !== null;
    }

    function runProfile(profile) {
        var name = String(profile.name || '');
        var results = selectorList(name, profile.results);
        var exclude = selectorList(name, profile.exclude);
        var block = typeof profile.block === 'string' ? selectorList(name, [profile.block]) : '';
        var labels = labelSet(Array.isArray(profile.adLabels) ? profile.adLabels : []);
        var found = [];
        if (!results)
            return found;
        var matches = queryDoc(results);
        var seenLinks = new Set();
        var taken = new Set();
        var ads = new Map();
        var labelled = null;
        for (var i = 0; i < matches.length; ++i) {
            var a = titleLink(matches[i]);
            if (!a || seenLinks.has(a))
                continue;
            seenLinks.add(a);
            if (exclude && (closestOf(a, exclude) || closestOf(matches[i], exclude)))
                continue;
            var address = linkAddress(a);
            if (!address || isAdClick(address) || ownSearch(a))
                continue;
            var container = block ? closestOf(a, block) : null;
            if (container) {
                if (taken.has(container))
                    continue;
                if (labels) {
                    var ad = ads.get(container);
                    if (ad === undefined) {
                        if (!labelled)
                            labelled = labelElements(labels);
                        ad = hasLabel(container, labelled);
                        ads.set(container, ad);
                    }
                    if (ad)
                        continue;
                }
                taken.add(container);
            }
            found[found.length] = a;
        }
        return found;
    }

    // --- Detection ------------------------------------------------------------------------------

    // The words searched for, as the page's search box holds them.
    function searchWords() {
        var boxes = queryDoc('input[name], textarea[name]');
        var names = /^(q|p|query|text|wd|word|kw|keyword|keywords|search|search_query|searchtext|terms|qt)$/i;
        for (var i = 0; i < boxes.length && i < 200; ++i) {
            var box = boxes[i];
            if (!names.test(attr(box, 'name') || '') || attr(box, 'type') === 'hidden')
                continue;
            var value = collapse(box instanceof HTMLTextAreaElement ? textOf(box) : attr(box, 'value'));
            if (value)
                return value.toLowerCase();
        }
        return '';
    }

    // The engine's own site: the page's address, else what a saved page says about where it came
    // from (its canonical address, its search form), else the site that the page's links to
    // searches for the same words lead to.
    function engineSite(words) {
        // A page served from a bare address (localhost, an IP address: a test server, a proxy on
        // this machine) names no engine: it is judged like a saved one.
        var host = here ? String(here.hostname).toLowerCase() : '';
        if (!savedPage && host && host !== 'localhost' && !/^[\d.]+$|^\[|:/.test(host))
            return siteName(host);
        var weights = Object.create(null);
        function add(url, weight) {
            var name = isWebAddress(url) ? siteName(hostOf(url)) : '';
            if (name)
                weights[name] = (weights[name] || 0) + weight;
        }
        var canonical = queryDocOne('link[rel~="canonical"][href]');
        if (canonical)
            add(lHref.call(canonical), 3);
        var forms = queryDoc('form[action]');
        for (var j = 0; j < forms.length && j < 20; ++j) {
            var action = attr(forms[j], 'action') || '';
            if (isWebAddress(action) && queryIn(forms[j], 'input[name="q"], input[name="p"], input[name="query"], input[name="text"], input[name="wd"], input[name="terms"], input[type="search"], textarea[name="q"]'))
                add(action, 3);
        }
        // An engine sends the clicks on its results through its own redirects, and links its
        // other pages for the same words.
        var i;
        var redirects = linksOf(queryDoc('a[href*="/url?"], a[href*="/l/?"], a[href*="/ck/a?"], a[href*="/RU="], a[href*="/link?"], a[href*="=http" i]'), 60);
        for (i = 0; i < redirects.length; ++i) {
            if (redirects[i].facts.via)
                add(redirects[i].facts.url, 1);
        }
        var word = longestWord(words);
        var searches = word ? linksOf(queryDoc('a[href*="' + word + '" i][href*="?"]'), 120) : [];
        for (i = 0; i < searches.length; ++i) {
            var facts = searches[i].facts;
            if (!facts.redirect && carriesWords(facts.search, words))
                add(facts.url, 1);
        }
        var best = '';
        var bestWeight = 0;
        for (var name in weights) {
            if (weights[name] > bestWeight) {
                best = name;
                bestWeight = weights[name];
            }
        }
        return best;
    }

    // The longest of the searched words as it stands in an address, for a first native filter of
    // the links; '' when no word can be written that way.
    function longestWord(words) {
        var list = String(words || '').split(' ');
        var best = '';
        for (var i = 0; i < list.length; ++i) {
            var word = encodeURIComponent(list[i]);
            if (word.length > best.length && !/["\\]/.test(word))
                best = word;
        }
        return best;
    }

    // The facts of the links among elements (links, or elements inside or around links), each
    // link once, in document order; at most limit of them.
    function linksOf(elements, limit) {
        var out = [];
        var seen = new Set();
        for (var i = 0; i < elements.length && out.length < limit; ++i) {
            var a = isAnchor(elements[i]) ? elements[i] : closestOf(elements[i], 'a[href]');
            if (!a || !isAnchor(a) || seen.has(a))
                continue;
            seen.add(a);
            var facts = linkFacts(a);
            if (facts)
                out[out.length] = { a: a, facts: facts };
        }
        return out;
    }

    var chromeSelector = 'nav, aside, [role="navigation"], [role="banner"], [role="contentinfo"], [role="complementary"], [role="search"], [aria-hidden="true"], template, noscript';
    var sectioning = /^(article|section|li|td|main)$/;

    // Whether a link is part of the page's frame rather than its content: navigation, side
    // columns, the page's own header and footer (a header or footer inside a result is content).
    var frameSelector = chromeSelector + ', header, footer';
    function inPageFrame(a) {
        var frame = closestOf(a, frameSelector);
        if (!frame)
            return false;
        if (!/^(header|footer)$/.test(nameOf(frame)) || closestOf(frame, chromeSelector))
            return true;
        while (frame) {
            var inside = false;
            for (var e = parentOf(frame); e && e !== body; e = parentOf(e)) {
                if (sectioning.test(nameOf(e))) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                return true;
            var above = parentOf(frame);
            frame = above ? closestOf(above, 'header, footer') : null;
        }
        return false;
    }

    var adWord = /(^|[-_\s])(ads?|adv|advert\w*|sponsor\w*|promoted|tuiguang|commercial)($|[-_\s])/i;
    var adAttributes = ['data-testid', 'data-test-id', 'data-layout', 'data-type'];
    var adMarks = new Map();
    // Whether an element or one around it is marked as an ad by its class, id or test name.
    function markedAsAd(el) {
        if (!el || el === body)
            return false;
        var known = adMarks.get(el);
        if (known !== undefined)
            return known;
        var marked = false;
        var cls = classOf(el);
        var id = eId.call(el);
        if ((cls && adWord.test(cls)) || (id && adWord.test(id)) || hasAttr(el, 'data-text-ad') || hasAttr(el, 'data-tuiguang'))
            marked = true;
        for (var i = 0; i < adAttributes.length && !marked; ++i) {
            var value = attr(el, adAttributes[i]);
            marked = !!value && adWord.test(value);
        }
        marked = marked || markedAsAd(parentOf(el));
        adMarks.set(el, marked);
        return marked;
    }

    var shapes = new Map();
    function shapeOf(el) {
        var shape = shapes.get(el);
        if (shape === undefined) {
            var cls = classOf(el).trim();
            shape = nameOf(el) + (cls ? '.' + cls.split(/\s+/).sort().join('.') : '');
            shapes.set(el, shape);
        }
        return shape;
    }

    // Whether a link that has a box is still not seen.
    function invisible(a) {
        var style = cStyle(a);
        return style.visibility === 'hidden' || style.opacity === '0';
    }

    // Where a link is drawn, or null when it is not drawn at all (hidden, collapsed, empty).
    function placeOf(a) {
        // A link inside an element that is not displayed has an empty box.
        var rect = eBox.call(a);
        if (rect.width < 1 && rect.height < 1) {
            // An inline link around blocks (a heading, after a line break) can have an empty
            // box of its own: its first child that is drawn stands for it.
            var kids = eChildren.call(a);
            rect = null;
            for (var i = 0; i < kids.length && i < 8 && !rect; ++i) {
                var box = eBox.call(kids[i]);
                if (box.width >= 1 || box.height >= 1)
                    rect = box;
            }
            if (!rect)
                return null;
        }
        // The content of a closed <details> has boxes but is not shown.
        if (closedDetails && closestOf(a, 'details:not([open])') && !closestOf(a, 'summary'))
            return null;
        return rect;
    }

    var closedDetails = false;

    // The candidates among links: drawn links with words, outside the page's frame, that do not
    // lead to the engine's own pages.
    function candidatesAmong(links, engine, words) {
        var scrollX = window.scrollX || 0;
        var scrollY = window.scrollY || 0;
        var all = [];
        for (var i = 0; i < links.length; ++i) {
            var a = links[i].a;
            var facts = links[i].facts;
            if (!facts.redirect) {
                // The engine's own pages: other searches, settings, its other services.
                if ((engine && siteName(facts.host) === engine) || carriesWords(facts.search, words))
                    continue;
            }
            if (isAdClick(facts.url))
                continue;
            // Cheapest first: a title has words, is drawn, and is not in the page's frame.
            var text = collapse(textOf(a));
            if (text.length < 2)
                continue;
            var place = placeOf(a);
            if (!place || inPageFrame(a))
                continue;
            var around = closestOf(a, headingSelector);
            var held = around ? null : queryIn(a, headingSelector);
            all[all.length] = {
                a: a,
                index: all.length,
                url: facts.url,
                host: facts.host,
                heading: !!(around || held),
                headingKind: around ? nameOf(around) + '>a' : held ? 'a>' + nameOf(held) : '',
                text: text,
                left: Math.round(place.left + scrollX),
                top: Math.round(place.top + scrollY),
            };
        }
        return all;
    }

    function detect(engine, words) {
        closedDetails = !!queryDocOne('details:not([open])');
        var width = Math.max(root ? root.scrollWidth : 0, root ? root.clientWidth : 0, 1);
        // Title links that hold or sit in a heading, found by the browser's own selector engine;
        // every link of the page only when they are too few.
        var withHeading = candidatesAmong(linksOf(queryDoc(':is(h1,h2,h3,h4,h5,h6,[role="heading"]) a[href], a[href] :is(h1,h2,h3,h4,h5,h6,[role="heading"])'), Infinity), engine, words);
        var best = chooseResults(withHeading, width, engine);
        if (best.members.length < 5) {
            // Engines whose titles are no headings (lite and table layouts, some card designs):
            // every link with a few words is a candidate; they win when they clearly weigh more.
            var plain = [];
            var all = candidatesAmong(webLinks(), engine, words);
            for (var j = 0; j < all.length; ++j) {
                if (all[j].text.length >= 8)
                    plain[plain.length] = all[j];
            }
            var other = chooseResults(plain, width, engine);
            if (other.score > best.score * 1.5)
                best = other;
        }
        var found = [];
        for (var k = 0; k < best.members.length; ++k)
            found[found.length] = best.members[k].a;
        return found;
    }

    // The results among candidate links: the blocks of one repeated structure, in the main
    // column, that lead to the most different sites.
    function chooseResults(cands, width, engine) {
        var none = { members: [], score: 0 };
        if (!cands.length)
            return none;
        // The sites that the links under each element lead to: one host, or '*' once they differ.
        // Once a walk up meets an element that already says the same ('*', or this link's host),
        // every element above it does too: each element is changed at most twice in all.
        var sites = new Map();
        for (var i = 0; i < cands.length; ++i) {
            var c = cands[i];
            for (var e = c.a; e && e !== body; e = parentOf(e)) {
                var seen = sites.get(e);
                if (seen === '*' || seen === c.host)
                    break;
                sites.set(e, seen === undefined ? c.host : '*');
            }
        }
        // A result's block: the largest element around its link whose links lead to its site
        // alone (its site links belong to it), unless it is one of a row of like elements (two
        // results from one site, one under the other, stay two results).
        var groups = new Map();
        var rows = new Map();
        for (var j = 0; j < cands.length; ++j) {
            var cand = cands[j];
            var block = cand.a;
            for (var up = parentOf(block); up && up !== body; up = parentOf(block)) {
                if (sites.get(up) !== cand.host || repeatsAmongSiblings(block, sites, rows))
                    break;
                block = up;
            }
            cand.block = block;
            var path = [];
            for (var p = cand.a; p && p !== block; p = parentOf(p))
                path[path.length] = nameOf(p);
            path[path.length] = nameOf(block);
            cand.key = path.join('<') + '|' + cand.headingKind;
            var group = groups.get(cand.key);
            if (!group) {
                group = [];
                groups.set(cand.key, group);
            }
            group[group.length] = cand;
        }
        var scored = [];
        groups.forEach(function (members) {
            var kept = [];
            var blocks = new Map();
            for (var k = 0; k < members.length; ++k) {
                var m = members[k];
                var before = blocks.get(m.block);
                // The first title link of a block is its result. Another link of the same shape
                // further down, in line with it or indented (an engine's second page of the same
                // site under the first), is a result of its own; site links stand side by side or
                // have a shape of their own.
                if (before && !(m.top > before.top + 8 && m.left >= before.left - 4))
                    continue;
                m.underSameSite = !!before;
                blocks.set(m.block, m);
                if (!markedAsAd(m.a))
                    kept[kept.length] = m;
            }
            var score = groupScore(kept, width);
            if (score > 0)
                scored[scored.length] = { members: kept, score: score, settled: false };
        });
        if (!scored.length)
            return none;
        // Ad labels are looked for only in the groups that may win: a group loses its ads, and
        // with them maybe its place.
        function settle(group) {
            if (group.settled)
                return;
            if (!adLabelled)
                adLabelled = labelElements(adLabels);
            var kept = [];
            for (var k = 0; k < group.members.length; ++k) {
                if (!hasLabel(group.members[k].block, adLabelled))
                    kept[kept.length] = group.members[k];
            }
            group.members = kept;
            group.score = kept.length ? groupScore(kept, width) : 0;
            group.settled = true;
        }
        var byScore = function (x, y) { return y.score - x.score; };
        scored.sort(byScore);
        while (!scored[0].settled) {
            settle(scored[0]);
            scored.sort(byScore);
        }
        if (!scored[0].score)
            return none;
        if (debugLog) {
            for (var d = 0; d < scored.length && d < 8; ++d) {
                var g = scored[d];
                debugLog[debugLog.length] = { score: g.score, key: g.members[0].key, urls: g.members.map(function (m) { return m.url.slice(0, 70) + ' @' + m.left + ',' + m.top; }) };
            }
        }
        var chosen = scored[0];
        var result = chosen.members.slice();
        // Results whose block is shaped a little differently (a picture beside it, a date) stand
        // in the same column, under headings of the same kind, one under the other.
        var column = median(chosen.members, 'left');
        // How far from the column a result may start: a picture beside it, an indented second
        // result of the same site; a side panel stands further off.
        var reach = Math.max(160, width * 0.2);
        var kind = chosen.members[0].headingKind;
        // Plain links (no heading) are everywhere: only those in line with the results join them.
        var mergeReach = kind ? reach : 12;
        for (var s = 1; s < scored.length; ++s) {
            var other = scored[s].members;
            if (!other.length || other[0].headingKind !== kind || Math.abs(median(other, 'left') - column) > mergeReach)
                continue;
            if (sideBySide(other) || distinctSites(other) * 2 < other.length)
                continue;
            settle(scored[s]);
            // A box of the engine's own (its weather, its maps) is no result, even when its links
            // go through the engine's redirects like the results do.
            for (var o = 0; o < scored[s].members.length; ++o) {
                if (!engine || siteName(scored[s].members[o].host) !== engine)
                    result[result.length] = scored[s].members[o];
            }
        }
        result.sort(function (x, y) { return x.index - y.index; });
        // Each block once; a block inside another taken one is that result's own link. Links of
        // the same shape in another column (a panel beside the results) are not results.
        var out = [];
        var taken = new Map();
        for (var r = 0; r < result.length; ++r) {
            if (Math.abs(result[r].left - column) > reach || invisible(result[r].a))
                continue;
            var b = result[r].block;
            var inner = taken.has(b) && !(result[r].underSameSite && taken.get(b) === result[r].key);
            for (var q = parentOf(b); q && !inner; q = parentOf(q))
                inner = taken.has(q);
            if (inner)
                continue;
            if (!taken.has(b))
                taken.set(b, result[r].key);
            out[out.length] = result[r];
        }
        return { members: out, score: chosen.score };
    }

    // Whether an element is one of a row of like elements (same tag and classes) that hold
    // candidate links. Each parent's children are looked at once.
    function repeatsAmongSiblings(el, sites, rows) {
        var parent = parentOf(el);
        var shapes = rows.get(parent);
        if (!shapes) {
            shapes = new Map();
            var kids = eChildren.call(parent);
            for (var i = 0; i < kids.length; ++i) {
                if (sites.has(kids[i])) {
                    var kind = shapeOf(kids[i]);
                    shapes.set(kind, (shapes.get(kind) || 0) + 1);
                }
            }
            rows.set(parent, shapes);
        }
        return (shapes.get(shapeOf(el)) || 0) > 1;
    }

    var adLabelled = null;
    var adLabels = labelSet([
        'ad', 'ads', 'sponsored', 'sponsored link', 'sponsored links', 'sponsored result',
        'promoted', 'advertisement', 'anzeige', 'anzeigen', 'gesponsert', 'annonce', 'annonces',
        'sponsorisé', 'publicité', 'publicidad', 'anuncio', 'anúncio', 'patrocinado', 'annuncio',
        'sponsorizzato', 'advertentie', 'gesponsord', 'reklama', 'sponsorowane', 'реклама', '广告',
        '廣告', '推广', '広告', '스폰서', '광고', 'reklam', 'mainos', 'annons', 'werbung'
    ]);
    function median(members, key) {
        var values = [];
        for (var i = 0; i < members.length; ++i)
            values[values.length] = members[i][key];
        values.sort(function (x, y) { return x - y; });
        return values.length ? values[values.length >> 1] : 0;
    }

    function distinctSites(members) {
        var hosts = Object.create(null);
        var distinct = 0;
        for (var i = 0; i < members.length; ++i) {
            if (!hosts[members[i].host]) {
                hosts[members[i].host] = true;
                ++distinct;
            }
        }
        return distinct;
    }

    // Whether most of the links stand side by side (a carousel, a strip of pictures) rather
    // than one under the other.
    function sideBySide(members) {
        if (members.length < 2)
            return false;
        var rows = Object.create(null);
        var shared = 0;
        for (var i = 0; i < members.length; ++i) {
            var row = Math.round(members[i].top / 8);
            if (rows[row])
                ++shared;
            rows[row] = true;
        }
        return shared * 2 >= members.length;
    }

    function groupScore(members, width) {
        if (!members.length)
            return 0;
        var distinct = distinctSites(members);
        var score = distinct + 0.25 * (members.length - distinct);
        var textLength = 0;
        for (var i = 0; i < members.length; ++i)
            textLength += Math.min(members[i].text.length, 80);
        var meanText = textLength / members.length;
        if (meanText < 12)
            score *= meanText / 12;
        if (sideBySide(members))
            score *= 0.2;
        if (width > 600 && median(members, 'left') > width * 0.55)
            score *= 0.3;
        return score;
    }

    // --- The next results page ------------------------------------------------------------------

    var nextWords = /^(next|nächste|weiter|suivant|suivante|page suivante|siguiente|próxima|successiva|successivo|volgende|następna|dalej|следующая|дальше|下一页|下一頁|次へ|다음|sonraki|seuraava|nästa|næste|neste)(\s|$|[^\w])/i;
    var arrows = /^(›|»|>|>>|→|⟩|▶)$/;

    function webLink(el) {
        var url = el instanceof HTMLAnchorElement ? aHref.call(el) : el instanceof HTMLLinkElement ? lHref.call(el) : '';
        return isWebAddress(url) && url !== pageAddress ? url : '';
    }

    function nextPage(selectors) {
        var i;
        if (selectors) {
            var matches = queryDoc(selectors);
            for (i = 0; i < matches.length; ++i) {
                var link = matches[i] instanceof HTMLLinkElement ? matches[i] : titleLink(matches[i]);
                var url = link ? webLink(link) : '';
                if (url)
                    return url;
            }
        }
        var rel = queryDoc('a[rel~="next" i][href], link[rel~="next" i][href]');
        for (i = 0; i < rel.length; ++i) {
            if (webLink(rel[i]))
                return webLink(rel[i]);
        }
        var all = anchors();
        var numbered = [];
        for (i = 0; i < all.length; ++i) {
            var a = all[i];
            if (!isAnchor(a))
                continue;
            var raw = textOf(a);
            if (raw.length > 80)
                continue;
            var text = collapse(raw);
            if (/^\d{1,4}$/.test(text)) {
                numbered[numbered.length] = a;
                continue;
            }
            if (text.length > 40)
                continue;
            var label = collapse(attr(a, 'aria-label'));
            var title = collapse(attr(a, 'title'));
            if (arrows.test(text) || arrows.test(label) || nextWords.test(text) || nextWords.test(label) || nextWords.test(title)) {
                if (webLink(a))
                    return webLink(a);
            }
        }
        return numberedNext(numbered);
    }

    // In a row of numbered page links, the link to the page after the current one: the current
    // page is the number marked as current, or shown without a link. A row is an element up to
    // four levels around the links that holds two of them or more; the nearest rows come first.
    function numberedNext(numbered) {
        var rows = [];
        var rowOf = new Map();
        for (var i = 0; i < numbered.length; ++i) {
            var e = parentOf(numbered[i]);
            for (var up = 0; up < 4 && e; ++up, e = parentOf(e)) {
                var list = rowOf.get(e);
                if (!list) {
                    list = [];
                    rowOf.set(e, list);
                    rows[rows.length] = e;
                }
                list[list.length] = numbered[i];
            }
        }
        for (var r = 0; r < rows.length; ++r) {
            var links = rowOf.get(rows[r]);
            if (links.length < 2)
                continue;
            var current = currentPage(rows[r], links);
            for (var j = 0; current && j < links.length; ++j) {
                if (parseInt(collapse(textOf(links[j])), 10) === current + 1 && webLink(links[j]))
                    return webLink(links[j]);
            }
        }
        return '';
    }

    function currentPage(row, links) {
        var marked = queryIn(row, '[aria-current]:not([aria-current="false"])');
        if (marked) {
            var n = parseInt(collapse(textOf(marked)), 10);
            if (n > 0)
                return n;
        }
        var linked = Object.create(null);
        for (var i = 0; i < links.length; ++i)
            linked[parseInt(collapse(textOf(links[i])), 10)] = true;
        var walker = walkText(row);
        var node;
        while ((node = nextNode(walker))) {
            var text = collapse(nValue.call(node));
            if (!/^\d{1,4}$/.test(text))
                continue;
            var parent = parentOf(node);
            if (parent && closestOf(parent, 'a[href]'))
                continue;
            var value = parseInt(text, 10);
            if (!linked[value])
                return value;
        }
        return 0;
    }

    // --- The run --------------------------------------------------------------------------------

    var debugLog = options && options.debug ? [] : null;
    var answer = { engine: '', method: 'none', results: [], next: '', invalidSelectors: invalidSelectors };
    var list = Array.isArray(candidates) ? candidates : [];
    var found = [];
    var nextSelectors = '';
    var firstApplying = true;
    for (var c = 0; c < list.length; ++c) {
        var profile = list[c];
        if (!profile || typeof profile !== 'object' || !applies(profile, list))
            continue;
        found = runProfile(profile);
        // The next page of the engine the page is from, even when detection finds its results.
        var profileNext = selectorList(String(profile.name || ''), profile.next);
        if (firstApplying)
            nextSelectors = profileNext;
        firstApplying = false;
        if (found.length) {
            answer.engine = String(profile.name || '');
            answer.method = 'profile';
            nextSelectors = profileNext;
            break;
        }
    }
    if (!found.length && (!options || options.detect !== false)) {
        var words = searchWords();
        var engine = engineSite(words);
        if (debugLog)
            debugLog[debugLog.length] = { engine: engine, words: words };
        found = detect(engine, words);
        if (found.length)
            answer.method = 'detected';
    }
    var urls = new Set();
    for (var f = 0; f < found.length; ++f) {
        var address = linkAddress(found[f]);
        if (!address || urls.has(address))
            continue;
        urls.add(address);
        answer.results[answer.results.length] = {
            url: address,
            title: titleOf(found[f]),
            href: collapse(attr(found[f], 'href')),
        };
    }
    if (!answer.results.length) {
        answer.method = 'none';
        answer.engine = '';
    }
    answer.next = nextPage(nextSelectors);
    if (debugLog)
        answer.debug = debugLog;
    return JSON.stringify(answer);
})
