// The organic results of a search engine's result page: the title link of each result, in page
// order, with the link to the next results page.
//
// The program runs this function expression in its own script world (out of reach of the page's
// scripts: every prototype and global used here is this world's own) as
//     (<this file>)(<candidate profiles>, {"detect": true})
// and reads back a JSON text:
//     {"engine", "method": "profile"|"detected"|"none", "results": [{"url", "title", "href"}],
//      "next", "invalidSelectors": [{"profile", "selector"}]}
// It reads the document and never changes it. Every step is linear in the page: each element is
// visited a bounded number of times, and selectors are run once each.
(function (candidates, options) {
    'use strict';

    var doc = document;
    var savedPage = !/^https?:$/i.test(doc.location ? doc.location.protocol : '');
    var invalidSelectors = [];
    var reported = Object.create(null);
    var probe = doc.createDocumentFragment();

    // --- Text and addresses -----------------------------------------------------------------

    function collapse(text) {
        return String(text || '').replace(/\s+/g, ' ').trim();
    }

    function isWebAddress(url) {
        return /^https?:\/\//i.test(url);
    }

    function hasScheme(raw) {
        return /^[a-zA-Z][a-zA-Z0-9+.\-]*:/.test(raw);
    }

    function isAnchor(el) {
        return el && el.localName === 'a' && typeof el.href === 'string' && el.hasAttribute('href');
    }

    // The address a result link stands for: its resolved href when that is a web address; on a
    // saved page also a relative link (an engine's redirect written without its host), which the
    // program unwraps from the attribute. Null for anything else (javascript:, mailto:, anchors).
    function linkAddress(a) {
        var url = a.href;
        if (isWebAddress(url))
            return url;
        if (!savedPage)
            return null;
        var raw = (a.getAttribute('href') || '').trim();
        if (!raw || raw.charAt(0) === '#' || hasScheme(raw))
            return null;
        return url;
    }

    function titleOf(a) {
        // A link that holds a heading shows its title there; the rest is the address line that
        // engines print inside the same link.
        var heading = a.querySelector('h1,h2,h3,h4,h5,h6,[role="heading"]');
        var text = collapse(heading ? heading.innerText : '');
        if (!text)
            text = collapse(a.innerText);
        if (!text)
            text = collapse(a.getAttribute('aria-label'));
        if (!text)
            text = collapse(a.getAttribute('title'));
        if (!text) {
            var img = a.querySelector('img[alt]');
            if (img)
                text = collapse(img.getAttribute('alt'));
        }
        return text;
    }

    function parseAddress(url) {
        try {
            return new URL(url);
        } catch (e) {
            return null;
        }
    }

    function decodeComponent(text) {
        try {
            return decodeURIComponent(text.replace(/\+/g, ' '));
        } catch (e) {
            return text;
        }
    }

    function base64UrlText(text) {
        try {
            var plain = text.replace(/-/g, '+').replace(/_/g, '/');
            while (plain.length % 4)
                plain += '=';
            var bytes = atob(plain);
            try {
                return decodeURIComponent(escape(bytes));
            } catch (e) {
                return bytes;
            }
        } catch (e) {
            return '';
        }
    }

    // Where an engine's redirect link leads: the target address, '' for a redirect whose target is
    // not in the link, or null when the link is no redirect of a known form. Only for judging
    // which site a link leads to; the program does the real unwrapping.
    function redirectTarget(u) {
        var path = u.pathname;
        var params = u.searchParams;
        var value = null;
        if (path === '/url')
            value = params.get('q') || params.get('url');
        else if (path === '/l/' || path === '/l')
            value = params.get('uddg');
        else if (path === '/ck/a') {
            var encoded = params.get('u') || '';
            if (encoded.slice(0, 2) === 'a1')
                value = base64UrlText(encoded.slice(2));
        } else if (path.indexOf('/RU=') >= 0) {
            var rest = path.slice(path.indexOf('/RU=') + 4);
            var end = rest.search(/\/R[KS]=/);
            value = decodeComponent(end >= 0 ? rest.slice(0, end) : rest);
        } else if (/^\/(link|clck|redirect|rd|r)\b/i.test(path) && u.search) {
            value = '';
        }
        if (value === null) {
            // Any other link that carries a web address as a parameter leads there.
            var found = null;
            params.forEach(function (v) {
                if (found === null && /^https?:\/\/[^\/]/i.test(v))
                    found = v;
            });
            return found;
        }
        return value && isWebAddress(value) ? value : value === '' ? '' : null;
    }

    // The site a candidate link leads to: {host, redirect}. Null when it leads nowhere on the web.
    function destinationOf(a, url) {
        var u = null;
        if (isWebAddress(url))
            u = parseAddress(url);
        else {
            var raw = (a.getAttribute('href') || '').trim();
            u = parseAddress(raw.slice(0, 2) === '//' ? 'http:' + raw : 'http://relative.invalid' + (raw.charAt(0) === '/' ? '' : '/') + raw);
            if (!u)
                return null;
            var relativeTarget = redirectTarget(u);
            if (relativeTarget === null)
                return null;
            if (relativeTarget === '')
                return { host: 'opaque:' + url, redirect: true };
            var relativeParsed = parseAddress(relativeTarget);
            return relativeParsed ? { host: relativeParsed.hostname.toLowerCase(), redirect: true } : null;
        }
        if (!u)
            return null;
        var target = redirectTarget(u);
        if (target === '')
            return { host: 'opaque:' + url, redirect: true, via: u.hostname.toLowerCase() };
        if (target) {
            var parsed = parseAddress(target);
            if (parsed)
                return { host: parsed.hostname.toLowerCase(), redirect: true, via: u.hostname.toLowerCase() };
        }
        return { host: u.hostname.toLowerCase(), redirect: false, url: u };
    }

    // The name of a site without its public suffix and subdomains, good enough to tell an
    // engine's own pages (www.google.de, accounts.google.com) from other sites.
    var secondLevel = /^(co|com|net|org|gov|edu|ac|or|ne|go|gob|mil|nic|ltd|plc|sch|info|biz)$/;
    function siteName(host) {
        var labels = String(host || '').toLowerCase().replace(/\.$/, '').split('.');
        if (labels.length < 2)
            return labels[0] || '';
        var i = labels.length - 2;
        if (i > 0 && labels[labels.length - 1].length === 2 && secondLevel.test(labels[i]))
            --i;
        return labels[i];
    }

    // --- Selectors ------------------------------------------------------------------------------

    function report(profile, selector) {
        var key = profile + '\u0000' + selector;
        if (reported[key])
            return;
        reported[key] = true;
        invalidSelectors.push({ profile: profile, selector: selector });
    }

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
                probe.querySelector(selector);
                valid.push(selector);
            } catch (e) {
                report(profile, selector);
            }
        }
        return valid.join(', ');
    }

    function queryAll(selector) {
        if (!selector)
            return [];
        try {
            return doc.querySelectorAll(selector);
        } catch (e) {
            return [];
        }
    }

    function closest(el, selector) {
        if (!selector)
            return null;
        try {
            return el.closest(selector);
        } catch (e) {
            return null;
        }
    }

    // The title link that a selector's match stands for: the match itself, the link around it,
    // or the first link inside it.
    function titleLink(el) {
        if (isAnchor(el))
            return el;
        var around = el.closest('a[href]');
        if (around && isAnchor(around))
            return around;
        var inside = el.querySelector('a[href]');
        return inside && isAnchor(inside) ? inside : null;
    }

    // --- Ads ------------------------------------------------------------------------------------

    var defaultAdLabels = [
        'ad', 'ads', 'sponsored', 'sponsored link', 'sponsored links', 'sponsored result',
        'promoted', 'advertisement', 'anzeige', 'anzeigen', 'gesponsert', 'annonce', 'annonces',
        'sponsorisé', 'publicidad', 'anuncio', 'anúncio', 'patrocinado', 'annuncio', 'sponsorizzato',
        'advertentie', 'gesponsord', 'reklama', 'sponsorowane', 'реклама', 'рекламa', '广告', '廣告',
        '推广', '広告', '광고', 'reklam', 'mainos', 'annons', 'werbung'
    ];

    function labelSet(list) {
        var set = Object.create(null);
        var any = false;
        for (var i = 0; i < list.length; ++i) {
            if (typeof list[i] === 'string' && list[i].trim()) {
                set[list[i].trim().toLowerCase()] = true;
                any = true;
            }
        }
        return any ? set : null;
    }

    // Whether a block shows one of the labels as a short text of its own: a text node whose
    // element holds nothing but that label. Only short texts are looked at, so a result that
    // merely mentions the word in its snippet is no ad.
    function hasLabel(block, labels) {
        var walker = doc.createTreeWalker(block, NodeFilter.SHOW_TEXT);
        var node;
        var seen = 0;
        while ((node = walker.nextNode())) {
            var value = node.nodeValue;
            if (value.length > 40)
                continue;
            var text = value.trim().toLowerCase().replace(/[·•:|\u00b7\u2022]+$/, '').trim();
            if (!text || text.length > 24 || !labels[text])
                continue;
            var parent = node.parentElement;
            if (parent && parent.localName !== 'a' && collapse(parent.textContent).toLowerCase().replace(/[·•:|\u00b7\u2022]+$/, '').trim() === text)
                return true;
            if (parent && parent.localName === 'a' && collapse(parent.textContent).length <= 24)
                return true;
            if (++seen > 5000)
                break;
        }
        var labelled = block.querySelectorAll('[aria-label]');
        for (var i = 0; i < labelled.length && i < 50; ++i) {
            var aria = collapse(labelled[i].getAttribute('aria-label')).toLowerCase();
            if (labels[aria] && !isAnchor(labelled[i]))
                return true;
        }
        return false;
    }

    // --- Profiles -------------------------------------------------------------------------------

    function applies(profile) {
        if (profile.addressMatch === true)
            return true;
        if (typeof profile.pageTest !== 'string' || !profile.pageTest.trim())
            return false;
        var test = selectorList(profile.name, [profile.pageTest]);
        if (!test)
            return false;
        try {
            return doc.querySelector(test) !== null;
        } catch (e) {
            return false;
        }
    }

    function runProfile(profile) {
        var name = String(profile.name || '');
        var results = selectorList(name, profile.results);
        var exclude = selectorList(name, profile.exclude);
        var block = typeof profile.block === 'string' ? selectorList(name, [profile.block]) : '';
        var labels = labelSet(Array.isArray(profile.adLabels) ? profile.adLabels : []);
        if (!results)
            return [];
        var matches = queryAll(results);
        var found = [];
        var seenLinks = new Set();
        var seenUrls = new Set();
        var takenBlocks = new Set();
        var adBlocks = new Map();
        for (var i = 0; i < matches.length; ++i) {
            var a = titleLink(matches[i]);
            if (!a || seenLinks.has(a))
                continue;
            seenLinks.add(a);
            if (exclude && (closest(a, exclude) || closest(matches[i], exclude)))
                continue;
            var url = linkAddress(a);
            if (!url)
                continue;
            var container = block ? closest(a, block) : null;
            if (container) {
                if (takenBlocks.has(container))
                    continue;
                if (labels) {
                    var ad = adBlocks.get(container);
                    if (ad === undefined) {
                        ad = hasLabel(container, labels);
                        adBlocks.set(container, ad);
                    }
                    if (ad)
                        continue;
                }
            }
            if (seenUrls.has(url))
                continue;
            seenUrls.add(url);
            if (container)
                takenBlocks.add(container);
            found.push(a);
        }
        return found;
    }

    // --- Detection ------------------------------------------------------------------------------

    var headingSelector = 'h1,h2,h3,h4,h5,h6,[role="heading"]';

    // The words searched for, as the page's search box holds them.
    function searchWords() {
        var boxes = doc.querySelectorAll('input[name], textarea[name]');
        var names = /^(q|p|query|text|wd|word|kw|keyword|keywords|search|search_query|searchtext|qt)$/i;
        for (var i = 0; i < boxes.length; ++i) {
            var box = boxes[i];
            if (!names.test(box.getAttribute('name')) || box.type === 'hidden' && i > 0 && false)
                continue;
            var value = collapse(box.value || box.getAttribute('value'));
            if (value)
                return value.toLowerCase();
        }
        return '';
    }

    // The engine's own site: the page's address, else what a saved page says about where it came
    // from (its canonical address, its search form, its search description), else the site that
    // the page's links to searches for the same words lead to.
    function engineSite(words) {
        var names = Object.create(null);
        function add(url, weight) {
            var u = parseAddress(url);
            if (u && /^https?:$/.test(u.protocol) && u.hostname) {
                var name = siteName(u.hostname);
                names[name] = (names[name] || 0) + weight;
            }
        }
        if (!savedPage)
            return siteName(doc.location.hostname);
        var canonical = doc.querySelector('link[rel~="canonical"][href], meta[property="og:url"][content]');
        if (canonical)
            add(canonical.getAttribute('href') || canonical.getAttribute('content'), 3);
        var search = doc.querySelectorAll('link[rel~="search"][href]');
        for (var i = 0; i < search.length && i < 5; ++i)
            add(search[i].href, 2);
        var forms = doc.querySelectorAll('form[action]');
        for (var j = 0; j < forms.length && j < 20; ++j) {
            if (forms[j].querySelector('input[name="q"], input[name="p"], input[name="query"], input[name="text"], input[name="wd"], input[type="search"]'))
                add(forms[j].action, 3);
        }
        if (words) {
            var anchors = doc.getElementsByTagName('a');
            var encoded = [encodeURIComponent(words).toLowerCase(), encodeURIComponent(words).replace(/%20/g, '+').toLowerCase()];
            for (var k = 0; k < anchors.length; ++k) {
                var href = anchors[k].href;
                if (typeof href !== 'string' || !isWebAddress(href) || href.indexOf('?') < 0)
                    continue;
                var lower = href.toLowerCase();
                if (lower.indexOf(encoded[0]) >= 0 || lower.indexOf(encoded[1]) >= 0)
                    add(href, 1);
            }
        }
        var best = '';
        var bestWeight = 0;
        for (var name in names) {
            if (names[name] > bestWeight) {
                best = name;
                bestWeight = names[name];
            }
        }
        return best;
    }

    var chromeSelector = 'nav, aside, [role="navigation"], [role="banner"], [role="contentinfo"], [role="complementary"], [role="search"], [aria-hidden="true"], template, noscript';
    var pageChromeSelector = 'header, footer';
    var sectioning = /^(article|section|li|td|main)$/;

    // Whether a link is part of the page's frame rather than its content: navigation, side
    // columns, the page's header and footer (a header or footer inside one result is content).
    function inPageChrome(a) {
        if (a.closest(chromeSelector))
            return true;
        var frame = a.closest(pageChromeSelector);
        while (frame) {
            var above = frame.parentElement;
            var inside = false;
            for (var e = above; e && e !== doc.body; e = e.parentElement) {
                if (sectioning.test(e.localName)) {
                    inside = true;
                    break;
                }
            }
            if (!inside)
                return true;
            frame = above ? above.closest(pageChromeSelector) : null;
        }
        return false;
    }

    var adToken = /(^|[-_\s])(ads?|adv|advert\w*|sponsor\w*|promoted|tuiguang|commercial)($|[-_\s])/i;
    function markedAsAd(el, stop) {
        for (var e = el; e && e !== stop && e !== doc.body; e = e.parentElement) {
            var cls = typeof e.className === 'string' ? e.className : '';
            if ((cls && adToken.test(cls)) || (e.id && adToken.test(e.id)))
                return true;
            if (e.hasAttribute('data-text-ad') || e.hasAttribute('data-tuiguang'))
                return true;
        }
        return false;
    }

    function shapeOf(el) {
        var cls = typeof el.className === 'string' ? el.className.trim().split(/\s+/).sort().join('.') : '';
        return el.localName + (cls ? '.' + cls : '');
    }

    // The region of the page a link is drawn in, or null when it is not drawn at all.
    function boxOf(a) {
        var rect = a.getBoundingClientRect();
        if (rect.width < 1 || rect.height < 1) {
            var child = a.firstElementChild;
            if (!child)
                return null;
            rect = child.getBoundingClientRect();
            if (rect.width < 1 || rect.height < 1)
                return null;
        }
        return rect;
    }

    function drawn(a) {
        if (!a.getClientRects().length)
            return false;
        var style = getComputedStyle(a);
        return style.visibility !== 'hidden' && style.opacity !== '0';
    }

    function detect(engine, words) {
        var anchors = doc.getElementsByTagName('a');
        var all = [];
        var encodedWords = words ? encodeURIComponent(words).toLowerCase() : '';
        var encodedPlus = words ? encodeURIComponent(words).replace(/%20/g, '+').toLowerCase() : '';
        var viewWidth = Math.max(doc.documentElement.scrollWidth || 0, doc.documentElement.clientWidth || 0, 1);
        for (var i = 0; i < anchors.length; ++i) {
            var a = anchors[i];
            if (!isAnchor(a))
                continue;
            var url = linkAddress(a);
            if (!url)
                continue;
            var dest = destinationOf(a, url);
            if (!dest)
                continue;
            if (!dest.redirect) {
                // The engine's own pages: other searches, settings, its other services.
                if (engine && siteName(dest.host) === engine)
                    continue;
                if (encodedWords && dest.url && dest.url.search) {
                    var query = dest.url.search.toLowerCase();
                    if (query.indexOf(encodedWords) >= 0 || query.indexOf(encodedPlus) >= 0)
                        continue;
                }
            }
            if (inPageChrome(a) || !drawn(a))
                continue;
            var box = boxOf(a);
            if (!box)
                continue;
            var heading = a.closest(headingSelector);
            var holds = heading ? null : a.querySelector(headingSelector);
            var text = collapse(a.textContent);
            all.push({
                a: a,
                index: all.length,
                url: url,
                host: dest.host,
                heading: heading || holds,
                headingTag: heading ? heading.localName + '>a' : holds ? 'a>' + holds.localName : '',
                text: text,
                left: Math.round(box.left + (window.scrollX || 0)),
                top: Math.round(box.top + (window.scrollY || 0)),
                width: box.width,
            });
        }
        var withHeading = all.filter(function (c) { return c.heading && c.text.length >= 2; });
        var best = chooseResults(withHeading, viewWidth);
        if (best.length < 3) {
            var plain = all.filter(function (c) { return c.text.length >= 8; });
            var other = chooseResults(plain, viewWidth);
            if (other.length > best.length)
                best = other;
        }
        return best.map(function (c) { return c.a; });
    }

    // The results among candidate links: the blocks of one repeated structure that lead to the
    // most different sites.
    function chooseResults(cands, viewWidth) {
        if (!cands.length)
            return [];
        // The sites found under each element: one name, or '*' once they differ.
        var sites = new Map();
        var counts = new Map();
        var body = doc.body || doc.documentElement;
        for (var i = 0; i < cands.length; ++i) {
            var c = cands[i];
            for (var e = c.a; e && e !== body; e = e.parentElement) {
                var seen = sites.get(e);
                if (seen === undefined)
                    sites.set(e, c.host);
                else if (seen !== c.host)
                    sites.set(e, '*');
                counts.set(e, (counts.get(e) || 0) + 1);
            }
        }
        // A result's block: the largest element around its link that holds links to its site
        // alone, and that is not one of a row of like elements (two results from one site side
        // by side stay two results).
        var groups = new Map();
        for (var j = 0; j < cands.length; ++j) {
            var cand = cands[j];
            var block = cand.a;
            while (block.parentElement && block.parentElement !== body) {
                var parent = block.parentElement;
                if (sites.get(parent) !== cand.host)
                    break;
                if (repeatsAmongSiblings(block, counts))
                    break;
                block = parent;
            }
            cand.block = block;
            var path = [];
            for (var p = cand.a; p && p !== block; p = p.parentElement)
                path.push(p.localName);
            path.push(block.localName);
            cand.key = path.join('<') + '|' + cand.headingTag;
            var group = groups.get(cand.key);
            if (!group) {
                group = [];
                groups.set(cand.key, group);
            }
            group.push(cand);
        }
        var scored = [];
        groups.forEach(function (members) {
            var firsts = [];
            var blocks = new Set();
            for (var k = 0; k < members.length; ++k) {
                if (blocks.has(members[k].block))
                    continue;
                blocks.add(members[k].block);
                firsts.push(members[k]);
            }
            var kept = firsts.filter(function (m) { return !isAdBlock(m); });
            var score = groupScore(kept, viewWidth);
            if (score > 0)
                scored.push({ members: kept, score: score });
        });
        if (!scored.length)
            return [];
        scored.sort(function (x, y) { return y.score - x.score; });
        if (debugLog)
            scored.forEach(function (g) { debugLog.push({ score: g.score, key: g.members[0].key, left: median(g.members.map(function (m) { return m.left; })), urls: g.members.map(function (m) { return m.url.slice(0, 60) + ' @' + m.left + ',' + m.top; }) }); });
        var chosen = scored[0];
        var result = chosen.members.slice();
        // Results whose block is shaped a little differently (a picture beside it, a date) still
        // stand in the same column, under headings of the same kind.
        var column = median(chosen.members.map(function (m) { return m.left; }));
        var headingKind = chosen.members[0].headingTag;
        for (var s = 1; s < scored.length; ++s) {
            var g = scored[s];
            if (g.members[0].headingTag !== headingKind || g.score < 1)
                continue;
            var left = median(g.members.map(function (m) { return m.left; }));
            if (Math.abs(left - column) > 12)
                continue;
            if (sideBySide(g.members) || distinctSites(g.members) * 2 < g.members.length)
                continue;
            result = result.concat(g.members);
        }
        result.sort(function (x, y) { return x.index - y.index; });
        // One link per block, and each block once.
        var out = [];
        var taken = new Set();
        for (var r = 0; r < result.length; ++r) {
            var b = result[r].block;
            var inner = false;
            for (var q = b.parentElement; q; q = q.parentElement) {
                if (taken.has(q)) {
                    inner = true;
                    break;
                }
            }
            if (inner || taken.has(b))
                continue;
            taken.add(b);
            out.push(result[r]);
        }
        return out;
    }

    function repeatsAmongSiblings(el, counts) {
        var shape = shapeOf(el);
        var parent = el.parentElement;
        var kids = parent.children;
        if (kids.length > 200)
            return false;
        for (var i = 0; i < kids.length; ++i) {
            var kid = kids[i];
            if (kid !== el && counts.get(kid) && shapeOf(kid) === shape)
                return true;
        }
        return false;
    }

    var adLabelSet = labelSet(defaultAdLabels);
    function isAdBlock(cand) {
        if (markedAsAd(cand.a, null))
            return true;
        return hasLabel(cand.block, adLabelSet);
    }

    function median(values) {
        var sorted = values.slice().sort(function (x, y) { return x - y; });
        return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
    }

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

    function groupScore(members, viewWidth) {
        if (!members.length)
            return 0;
        var hosts = Object.create(null);
        var distinct = 0;
        var textLength = 0;
        for (var i = 0; i < members.length; ++i) {
            if (!hosts[members[i].host]) {
                hosts[members[i].host] = true;
                ++distinct;
            }
            textLength += Math.min(members[i].text.length, 80);
        }
        var score = distinct + 0.25 * (members.length - distinct);
        var meanText = textLength / members.length;
        if (meanText < 12)
            score *= meanText / 12;
        if (sideBySide(members))
            score *= 0.2;
        var left = median(members.map(function (m) { return m.left; }));
        if (viewWidth > 600 && left > viewWidth * 0.55)
            score *= 0.3;
        return score;
    }

    // --- The next results page ------------------------------------------------------------------

    var nextWords = /^(next|next page|nächste|nächste seite|weiter|suivant|suivante|page suivante|siguiente|próxima|successiva|successivo|volgende|następna|dalej|следующая|дальше|下一页|下一頁|次へ|다음|sonraki|seuraava|nästa|næste|neste)\b/i;

    function webLink(a) {
        if (!a)
            return '';
        var url = typeof a.href === 'string' ? a.href : '';
        if (!isWebAddress(url) || url === doc.location.href)
            return '';
        return url;
    }

    function nextPage(selectors) {
        var found = '';
        if (selectors) {
            var matches = queryAll(selectors);
            for (var i = 0; i < matches.length && !found; ++i)
                found = webLink(titleLink(matches[i]) || (matches[i].localName === 'link' ? matches[i] : null));
            if (found)
                return found;
        }
        var rel = doc.querySelectorAll('a[rel~="next" i][href], link[rel~="next" i][href]');
        for (var j = 0; j < rel.length && !found; ++j)
            found = webLink(rel[j]);
        if (found)
            return found;
        var anchors = doc.getElementsByTagName('a');
        var numbered = [];
        for (var k = 0; k < anchors.length; ++k) {
            var a = anchors[k];
            if (!isAnchor(a))
                continue;
            var text = collapse(a.textContent);
            var label = collapse(a.getAttribute('aria-label'));
            if (text.length <= 40 || label) {
                if (text === '›' || text === '»' || text === '>' || text === '>>' || label === '›' || label === '»' || nextWords.test(text) || nextWords.test(label) || /^next\b/i.test(a.getAttribute('title') || '')) {
                    found = webLink(a);
                    if (found)
                        return found;
                }
            }
            if (/^\d{1,4}$/.test(text))
                numbered.push(a);
        }
        return numberedNext(numbered);
    }

    // The link to the page after the current one, in a row of numbered page links: the current
    // page is the number that is shown but not linked (or marked as current).
    function numberedNext(numbered) {
        var rows = new Map();
        for (var i = 0; i < numbered.length; ++i) {
            var row = numbered[i].parentElement;
            for (var up = 0; up < 3 && row && !rowHolds(row, numbered[i]); ++up)
                row = row.parentElement;
            var container = pagingContainer(numbered[i]);
            if (!container)
                continue;
            var list = rows.get(container);
            if (!list) {
                list = [];
                rows.set(container, list);
            }
            list.push(numbered[i]);
        }
        var best = '';
        rows.forEach(function (links, container) {
            if (best || links.length < 2)
                return;
            var current = currentPageNumber(container, links);
            if (!current)
                return;
            for (var j = 0; j < links.length; ++j) {
                if (parseInt(collapse(links[j].textContent), 10) === current + 1) {
                    best = webLink(links[j]);
                    return;
                }
            }
        });
        return best;
    }

    function rowHolds() {
        return false;
    }

    // The nearest element around a numbered link that holds at least one other numbered link.
    function pagingContainer(a) {
        var e = a.parentElement;
        for (var up = 0; up < 5 && e; ++up, e = e.parentElement) {
            var links = e.getElementsByTagName('a');
            if (links.length > 60)
                return null;
            for (var i = 0; i < links.length; ++i) {
                if (links[i] !== a && /^\d{1,4}$/.test(collapse(links[i].textContent)))
                    return e;
            }
        }
        return null;
    }

    function currentPageNumber(container, links) {
        var marked = container.querySelector('[aria-current]:not([aria-current="false"])');
        if (marked) {
            var n = parseInt(collapse(marked.textContent), 10);
            if (n > 0)
                return n;
        }
        var linked = Object.create(null);
        for (var i = 0; i < links.length; ++i)
            linked[parseInt(collapse(links[i].textContent), 10)] = true;
        // A number shown without a link.
        var walker = doc.createTreeWalker(container, NodeFilter.SHOW_TEXT);
        var node;
        while ((node = walker.nextNode())) {
            var text = node.nodeValue.trim();
            if (!/^\d{1,4}$/.test(text))
                continue;
            if (node.parentElement && node.parentElement.closest('a'))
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
    var detectAllowed = !options || options.detect !== false;
    var found = [];
    var nextSelectors = '';
    var nextSet = false;
    for (var c = 0; c < list.length; ++c) {
        var profile = list[c];
        if (!profile || typeof profile !== 'object' || !applies(profile))
            continue;
        var profileNext = selectorList(String(profile.name || ''), profile.next);
        if (!nextSet) {
            nextSelectors = profileNext;
            nextSet = true;
        }
        found = runProfile(profile);
        if (found.length) {
            answer.engine = String(profile.name || '');
            answer.method = 'profile';
            nextSelectors = profileNext;
            break;
        }
    }
    if (!found.length && detectAllowed) {
        var words = searchWords();
        found = detect(engineSite(words), words);
        if (found.length)
            answer.method = 'detected';
    }
    var urls = new Set();
    for (var f = 0; f < found.length; ++f) {
        var link = found[f];
        var address = linkAddress(link);
        if (!address || urls.has(address))
            continue;
        urls.add(address);
        answer.results.push({ url: address, title: titleOf(link), href: (link.getAttribute('href') || '').trim() });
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
