// geotiff.js for the page without a bundler: its browser build (a script
// that sets globalThis.GeoTIFF) offered as the module "geotiff", so that
// tarvex/geotiff registers its decoders with the same instance.
import "../../js/node_modules/geotiff/dist-browser/geotiff.js";

export const { addDecoder, BaseDecoder, fromArrayBuffer } = globalThis.GeoTIFF;
