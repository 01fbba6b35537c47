// Writes the inner HTML of the document's root element in the classic form that the engines'
// result markers were written against:
//  - element names in lower case, void elements without an end tag;
//  - attributes as name=value, the value bare when it is not empty and holds no space, TAB, LF,
//    CR, FF, quote, apostrophe, equals sign, angle bracket, backtick or ampersand, otherwise in
//    double quotes with & " < > escaped;
//  - & < > and the no-break space escaped in text, the contents of the raw-text elements as they
//    stand, comments as <!--text-->;
//  - every LF of text, comments and raw contents as CR LF.
//
// The program runs this in its own script world, so page scripts cannot replace the functions it
// calls. Named form controls and named images still shadow properties of the nodes themselves in
// every world (<input name=firstChild> makes form.firstChild that input), so the walk reads each
// node through the getters of the DOM prototypes and never through the node's own properties.
(function () {
    'use strict';

    const call = Function.prototype.call;
    const getterOf = (proto, name) => call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
    const methodOf = (proto, name) => call.bind(Object.getOwnPropertyDescriptor(proto, name).value);

    const documentElementOf = getterOf(Document.prototype, 'documentElement');
    const firstChildOf = getterOf(Node.prototype, 'firstChild');
    const nextSiblingOf = getterOf(Node.prototype, 'nextSibling');
    const nodeTypeOf = getterOf(Node.prototype, 'nodeType');
    const localNameOf = getterOf(Element.prototype, 'localName');
    const attributesOf = getterOf(Element.prototype, 'attributes');
    const attributeCountOf = getterOf(NamedNodeMap.prototype, 'length');
    const attributeAt = methodOf(NamedNodeMap.prototype, 'item');
    const attrNameOf = getterOf(Attr.prototype, 'name');
    const attrValueOf = getterOf(Attr.prototype, 'value');
    const dataOf = getterOf(CharacterData.prototype, 'data');
    const targetOf = getterOf(ProcessingInstruction.prototype, 'target');
    const templateContentOf = getterOf(HTMLTemplateElement.prototype, 'content');

    const ELEMENT = 1, TEXT = 3, CDATA = 4, PROCESSING_INSTRUCTION = 7, COMMENT = 8;

    const VOID = new Set(['area', 'base', 'basefont', 'bgsound', 'br', 'col', 'embed', 'frame',
        'hr', 'img', 'input', 'keygen', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
    const RAW = new Set(['script', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'noscript',
        'plaintext']);

    const NEEDS_QUOTES = /[ \t\n\r\f"'=<>`&]/;
    const TEXT_SPECIALS = /[&<>\u00a0]/;

    const crlf = (s) => (s.indexOf('\n') === -1 ? s : s.replace(/\n/g, '\r\n'));

    const escapeText = (s) => {
        if (!TEXT_SPECIALS.test(s))
            return s;
        return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
            .replace(/\u00a0/g, '&nbsp;');
    };

    const attributeText = (element) => {
        const attributes = attributesOf(element);
        const count = attributeCountOf(attributes);
        let text = '';
        for (let i = 0; i < count; ++i) {
            const attribute = attributeAt(attributes, i);
            const value = attrValueOf(attribute);
            text += ' ' + attrNameOf(attribute) + '=';
            if (value !== '' && !NEEDS_QUOTES.test(value)) {
                text += value;
            } else {
                text += '"' + value.replace(/&/g, '&amp;').replace(/"/g, '&quot;')
                    .replace(/</g, '&lt;').replace(/>/g, '&gt;') + '"';
            }
        }
        return text;
    };

    const root = documentElementOf(document);
    if (!root)
        return '';

    let out = '';
    // Elements whose end tag is still to be written, innermost last, with their names.
    const openElements = [];
    const openNames = [];
    const rootName = localNameOf(root).toLowerCase();
    let parentName = rootName;
    let node = firstChildOf(root);

    while (node) {
        const type = nodeTypeOf(node);
        let descended = false;
        if (type === ELEMENT) {
            const name = localNameOf(node).toLowerCase();
            out += '<' + name + attributeText(node) + '>';
            if (!VOID.has(name)) {
                const first = firstChildOf(name === 'template' ? templateContentOf(node) : node);
                if (first) {
                    openElements.push(node);
                    openNames.push(name);
                    parentName = name;
                    node = first;
                    descended = true;
                } else {
                    out += '</' + name + '>';
                }
            }
        } else if (type === TEXT) {
            const data = dataOf(node);
            out += crlf(RAW.has(parentName) ? data : escapeText(data));
        } else if (type === COMMENT) {
            out += '<!--' + crlf(dataOf(node)) + '-->';
        } else if (type === CDATA) {
            out += '<![CDATA[' + crlf(dataOf(node)) + ']]>';
        } else if (type === PROCESSING_INSTRUCTION) {
            out += '<?' + targetOf(node) + ' ' + dataOf(node) + '>';
        }
        if (descended)
            continue;

        let next = nextSiblingOf(node);
        while (!next && openElements.length > 0) {
            const parent = openElements.pop();
            out += '</' + openNames.pop() + '>';
            next = nextSiblingOf(parent);
        }
        parentName = openNames.length > 0 ? openNames[openNames.length - 1] : rootName;
        node = next;
    }
    return out;
})();
