/*
 * Writes the Turtle files of the peq LV2 bundle from the port table the
 * plug-in itself uses:
 *
 *   peq_lv2_ttl BUNDLE_DIR BINARY_NAME VERSION
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "peq_lv2_ports.h"

static const char prefixes[] =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

static FILE *open_in(const char *dir, const char *name) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE *f = fopen(path, "w");
    if (!f) {
        perror(path);
        exit(1);
    }
    return f;
}

static void audio_port(FILE *f, int index, int input, int channel, int channels) {
    static const char *const side[2] = {"left", "right"};
    fprintf(f, "    [\n        a lv2:AudioPort , lv2:%s ;\n", input ? "InputPort" : "OutputPort");
    fprintf(f, "        lv2:index %d ;\n", index);
    fprintf(f, "        lv2:symbol \"%s_%d\" ;\n", input ? "in" : "out", channel + 1);
    if (channels == 1)
        fprintf(f, "        lv2:name \"%s\"\n    ]", input ? "Input" : "Output");
    else
        fprintf(f, "        lv2:name \"%s %s\"\n    ]", input ? "Input" : "Output", side[channel]);
}

static void control_port(FILE *f, int index, int control) {
    const peq_lv2_control_desc d = peq_lv2_control(control);
    const int output = d.kind == PEQ_LV2_KIND_LATENCY;
    fprintf(f, "    [\n        a lv2:ControlPort , lv2:%s ;\n",
            output ? "OutputPort" : "InputPort");
    fprintf(f, "        lv2:index %d ;\n        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n",
            index, d.symbol, d.name);
    fprintf(f, "        lv2:default %g ;\n        lv2:minimum %g ;\n        lv2:maximum %g", d.def,
            d.min, d.max);
    if (d.unit) fprintf(f, " ;\n        units:unit units:%s", d.unit);
    if (d.logarithmic) fprintf(f, " ;\n        lv2:portProperty pprops:logarithmic");
    if (d.kind == PEQ_LV2_KIND_TOGGLE) fprintf(f, " ;\n        lv2:portProperty lv2:toggled");
    if (output) {
        fprintf(f,
                " ;\n        lv2:designation lv2:latency ;\n"
                "        lv2:portProperty lv2:reportsLatency , lv2:integer");
    }
    if (d.kind == PEQ_LV2_KIND_ENUM) {
        fprintf(
            f,
            " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:scalePoint");
        if (control == PEQ_LV2_SCENE) {
            fprintf(f, " [ rdfs:label \"Custom\" ; rdf:value 0 ]");
            for (int s = 1; s <= (int)d.max; ++s)
                fprintf(f, " ,\n            [ rdfs:label \"Scene %d\" ; rdf:value %d ]", s, s);
        } else {
            static const char *const types[4] = {"Off", "Peak", "Low shelf", "High shelf"};
            for (int t = 0; t < 4; ++t)
                fprintf(f, "%s [ rdfs:label \"%s\" ; rdf:value %d ]", t ? " ," : "", types[t], t);
        }
    }
    fprintf(f, "\n    ]");
}

static void plugin(FILE *f, const char *uri, int channels, const char *version) {
    int minor = 0, micro = 0;
    sscanf(version, "%*d.%d.%d", &minor, &micro);
    fprintf(f, "<%s>\n    a lv2:Plugin , lv2:ParaEQPlugin ;\n", uri);
    fprintf(f, "    doap:name \"peq parametric equalizer (%s)\" ;\n",
            channels == 1 ? "mono" : "stereo");
    fprintf(f,
            "    rdfs:comment \"Bit-exact fixed-point parametric equalizer: 22 preset scenes or "
            "ten custom bands, real time or zero phase. Samples pass the fixed-point library as "
            "32-bit integers.\" ;\n");
    fprintf(f, "    lv2:minorVersion %d ;\n    lv2:microVersion %d ;\n", minor, micro);
    fprintf(f, "    lv2:optionalFeature lv2:hardRTCapable ;\n    lv2:port\n");
    int index = 0;
    for (int c = 0; c < channels; ++c, ++index) {
        audio_port(f, index, 1, c, channels);
        fprintf(f, " ,\n");
    }
    for (int c = 0; c < channels; ++c, ++index) {
        audio_port(f, index, 0, c, channels);
        fprintf(f, " ,\n");
    }
    for (int k = 0; k < PEQ_LV2_CONTROLS; ++k, ++index) {
        control_port(f, index, k);
        fprintf(f, k + 1 < PEQ_LV2_CONTROLS ? " ,\n" : " .\n\n");
    }
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s BUNDLE_DIR BINARY_NAME VERSION\n", argv[0]);
        return 2;
    }
    const char *uris[2] = {PEQ_LV2_URI_MONO, PEQ_LV2_URI_STEREO};
    FILE *m = open_in(argv[1], "manifest.ttl");
    fputs(prefixes, m);
    for (int i = 0; i < 2; ++i)
        fprintf(m,
                "<%s>\n    a lv2:Plugin ;\n    lv2:binary <%s> ;\n    rdfs:seeAlso <peq.ttl> .\n\n",
                uris[i], argv[2]);
    FILE *d = open_in(argv[1], "peq.ttl");
    fputs(prefixes, d);
    plugin(d, uris[0], 1, argv[3]);
    plugin(d, uris[1], 2, argv[3]);
    if (fclose(m) || fclose(d)) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
