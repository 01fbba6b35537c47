// Reads the markup of the document's root element, its inner HTML, for the program's harvest,
// the document's base address (its <base href>, else its own address), which the harvest
// resolves relative links against, and the document's own address and title, which name the
// harvested page. The answer is [markup, base address, address, title], all read at once so that
// they belong to one document.
//
// The program runs this in its own script world, so page scripts cannot replace the functions it
// calls. Named form controls and named images still shadow properties of the objects themselves
// in every world (<img name=documentElement> makes document.documentElement that image), so the
// document and the root element are read through the getters of the DOM prototypes, never through
// their own properties. The browser's serializer then writes the markup from the DOM itself;
// the program rewrites it into its classic form afterwards.
(function () {
    'use strict';
    const documentElementGet =
        Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get;
    const innerHtmlGet = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML').get;
    const baseUriGet = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
    const urlGet = Object.getOwnPropertyDescriptor(Document.prototype, 'URL').get;
    const titleGet = Object.getOwnPropertyDescriptor(Document.prototype, 'title').get;
    const root = documentElementGet.call(document);
    return [root ? innerHtmlGet.call(root) : '', baseUriGet.call(document), urlGet.call(document),
        titleGet.call(document)];
})();
