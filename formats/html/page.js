// The motion path page: reads the path that skeilo-path wrote into the page,
// draws it in 3D (WebGL, or Canvas 2D where WebGL cannot be had) over a grid
// drawn with Canvas 2D, and answers hover, the view buttons and the time
// slider. Everything is in this file; the page loads nothing.
//
// For scripts that check the page, window.skeiloPage holds read-only views of
// what is shown: project(i) gives the point i's position on the screen (CSS
// pixels from the page's top left) as the drawing places it, markerPosition()
// the time marker's, and drawFrame() draws at once and returns the time it
// took in milliseconds. They compute nothing the page does not draw.
'use strict';
(function () {
    // Lines longer than this are drawn thinned (every n-th point); hover and
    // the slider always use every point.
    var DRAW_LIMIT = 250000;
    // Above this many drawn points the dots would only thicken the line (and
    // slow a software renderer down): the line alone is drawn, without
    // antialiasing.
    var DOT_LIMIT = 20000;
    var COLOURS = {
        path: '#1f5fbf',
        // 4.1:1 on the stage's background, as a line must be to be seen
        evaluated: '#c06000',
        marker: '#f2c230',
        outline: '#222222',
        start: '#1e9e46',
        end: '#c8402b',
        grid: '#e1e1e1',
        gridZero: '#9a9a9a',
        text: '#333333',
        axes: ['#c8402b', '#1e9e46', '#1f5fbf'],
    };
    // The scene page's colours, one an item: twelve that tell apart and read
    // at 3.9:1 or more on the stage's background; beyond twelve they repeat.
    var PALETTE = ['#1f5fbf', '#c8402b', '#1a7f37', '#8e44ad', '#b35c00', '#00838f', '#c2185b',
                   '#6d4c41', '#3949ab', '#558b2f', '#616161', '#9a7000'];
    var AXIS_NAMES = ['X', 'Y', 'Z'];
    var HOVER_RADIUS = 8; // pixels
    var FOV = (40 * Math.PI) / 180;

    // --- The data ---------------------------------------------------------

    // Lines "t x y z" of numbers in their shortest form (NaN, Infinity).
    function readPolyline(id) {
        var element = document.getElementById(id);
        if (!element) {
            return null;
        }
        var text = element.textContent;
        var capacity = 1024;
        var line = { count: 0, t: null, x: null, y: null, z: null };
        var arrays = [new Float64Array(capacity), new Float64Array(capacity),
                      new Float64Array(capacity), new Float64Array(capacity)];
        var field = 0;
        var at = 0;
        var length = text.length;
        while (at < length) {
            var code = text.charCodeAt(at);
            if (code === 32 || code === 10 || code === 13 || code === 9) {
                at++;
                continue;
            }
            var end = at;
            while (end < length) {
                code = text.charCodeAt(end);
                if (code === 32 || code === 10 || code === 13 || code === 9) {
                    break;
                }
                end++;
            }
            if (line.count === capacity) {
                capacity *= 2;
                for (var a = 0; a < 4; a++) {
                    var grown = new Float64Array(capacity);
                    grown.set(arrays[a]);
                    arrays[a] = grown;
                }
            }
            arrays[field][line.count] = Number(text.substring(at, end));
            at = end;
            field++;
            if (field === 4) {
                field = 0;
                line.count++;
            }
        }
        line.t = arrays[0].subarray(0, line.count);
        line.x = arrays[1].subarray(0, line.count);
        line.y = arrays[2].subarray(0, line.count);
        line.z = arrays[3].subarray(0, line.count);
        return line;
    }

    function isDrawable(line, i) {
        return isFinite(line.x[i]) && isFinite(line.y[i]) && isFinite(line.z[i]);
    }

    // The box of the drawable points of both lines, and the centre and scale
    // that map it into [-1, 1] so that the GPU's single precision keeps the
    // detail of a path far from the origin. Halves are taken before sums so
    // that coordinates near the largest double never overflow.
    function frameOf(lines) {
        var lo = [0, 0, 0];
        var hi = [0, 0, 0];
        var found = 0;
        lines.forEach(function (line) {
            for (var i = 0; i < line.count; i++) {
                if (!isDrawable(line, i)) {
                    continue;
                }
                var p = [line.x[i], line.y[i], line.z[i]];
                for (var axis = 0; axis < 3; axis++) {
                    if (found === 0 || p[axis] < lo[axis]) {
                        lo[axis] = p[axis];
                    }
                    if (found === 0 || p[axis] > hi[axis]) {
                        hi[axis] = p[axis];
                    }
                }
                found++;
            }
        });
        var centre = [0, 0, 0];
        var half = 0;
        var magnitude = 0;
        for (var axis = 0; axis < 3; axis++) {
            centre[axis] = lo[axis] / 2 + hi[axis] / 2;
            half = Math.max(half, hi[axis] / 2 - lo[axis] / 2);
            magnitude = Math.max(magnitude, Math.abs(lo[axis]), Math.abs(hi[axis]));
        }
        if (half === 0) {
            // One point, or all equal: a box about as large as the numbers.
            half = magnitude > 0 ? magnitude / 2 : 1;
        }
        half = Math.max(half, magnitude * 1e-12, 1e-300);
        return { lo: lo, hi: hi, found: found, centre: centre, scale: half };
    }

    function toFrame(frame, value, axis) {
        return value / frame.scale - frame.centre[axis] / frame.scale;
    }

    // --- The camera -------------------------------------------------------

    // Yaw turns about Y, pitch tilts up (+) or down (-). Front looks along +Z
    // with X right and Y up; Top looks down with X right and Z up; Side looks
    // along -X with Z right and Y up: the host's views.
    var VIEWS = {
        perspective: { yaw: -0.5, pitch: -0.4, ortho: false, label: 'Perspective' },
        top: { yaw: 0, pitch: -Math.PI / 2, ortho: true, label: 'Top (X right, Z up)' },
        front: { yaw: 0, pitch: 0, ortho: true, label: 'Front (X right, Y up)' },
        side: { yaw: -Math.PI / 2, pitch: 0, ortho: true, label: 'Side (Z right, Y up)' },
    };

    function cameraBasis(camera) {
        var cy = Math.cos(camera.yaw);
        var sy = Math.sin(camera.yaw);
        var cp = Math.cos(camera.pitch);
        var sp = Math.sin(camera.pitch);
        return {
            right: [cy, 0, -sy],
            up: [-sp * sy, cp, -sp * cy],
            forward: [cp * sy, sp, cp * cy],
        };
    }

    function dot(a, b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    // The projection of the current camera on a viewport of w x h CSS
    // pixels: view coordinates of a framed point, and the screen position.
    function makeProjection(camera, w, h) {
        var basis = cameraBasis(camera);
        var t = camera.target;
        var projection = {
            w: w,
            h: h,
            basis: basis,
            ortho: camera.ortho,
            near: camera.distance * 0.01,
            distance: camera.distance,
            // pixels per framed unit (ortho), or the focal length in pixels
            factor: camera.ortho ? h / 2 / camera.halfHeight : h / 2 / Math.tan(FOV / 2),
        };
        projection.toView = function (x, y, z) {
            var dx = x - t[0];
            var dy = y - t[1];
            var dz = z - t[2];
            var r = basis.right;
            var u = basis.up;
            var f = basis.forward;
            return [r[0] * dx + r[1] * dy + r[2] * dz, u[0] * dx + u[1] * dy + u[2] * dz,
                    f[0] * dx + f[1] * dy + f[2] * dz + camera.distance];
        };
        // [x, y] in CSS pixels, or null behind the camera.
        projection.toScreen = function (v) {
            if (projection.ortho) {
                return [w / 2 + v[0] * projection.factor, h / 2 - v[1] * projection.factor];
            }
            if (v[2] < projection.near) {
                return null;
            }
            return [w / 2 + (v[0] * projection.factor) / v[2],
                    h / 2 - (v[1] * projection.factor) / v[2]];
        };
        projection.project = function (x, y, z) {
            return projection.toScreen(projection.toView(x, y, z));
        };
        // The same projection as a matrix for the GPU (column-major): clip
        // coordinates from framed coordinates.
        projection.matrix = function () {
            var rows = [basis.right, basis.up, basis.forward];
            var offsets = rows.map(function (row) {
                return -dot(row, t);
            });
            offsets[2] += camera.distance;
            var sx = projection.factor / (w / 2);
            var sy = projection.factor / (h / 2);
            var m = new Float32Array(16);
            var far = camera.distance + 1e4;
            var near = projection.near;
            for (var c = 0; c < 4; c++) {
                var vx = c < 3 ? rows[0][c] : offsets[0];
                var vy = c < 3 ? rows[1][c] : offsets[1];
                var vz = c < 3 ? rows[2][c] : offsets[2];
                m[c * 4] = vx * sx;
                m[c * 4 + 1] = vy * sy;
                if (projection.ortho) {
                    m[c * 4 + 2] = 0;
                    m[c * 4 + 3] = c === 3 ? 1 : 0;
                } else {
                    var a = (far + near) / (far - near);
                    var b = (-2 * far * near) / (far - near);
                    m[c * 4 + 2] = vz * a + (c === 3 ? b : 0);
                    m[c * 4 + 3] = vz;
                }
            }
            return m;
        };
        return projection;
    }

    // A segment between two view-space points, cut at the near plane; null
    // when it lies wholly behind the camera.
    function screenSegment(projection, a, b) {
        if (!projection.ortho) {
            var near = projection.near;
            if (a[2] < near && b[2] < near) {
                return null;
            }
            if (a[2] < near || b[2] < near) {
                var u = (near - a[2]) / (b[2] - a[2]);
                var cut = [a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, near];
                if (a[2] < near) {
                    a = cut;
                } else {
                    b = cut;
                }
            }
        }
        return [projection.toScreen(a), projection.toScreen(b)];
    }

    // --- Numbers ----------------------------------------------------------

    // JavaScript's own text of a number is its shortest round-trip form.
    function numberText(value) {
        return Object.is(value, -0) ? '0' : String(value);
    }

    // The step of 1, 2 or 5 times a power of ten that is at least `least`,
    // as its shortest text reads (0.1, not 0.1 * 1 computed).
    function niceStep(least) {
        if (!(least > 0) || !isFinite(least)) {
            return 1;
        }
        var power = Math.pow(10, Math.floor(Math.log10(least)));
        var steps = [1, 2, 5, 10];
        for (var i = 0; i < steps.length; i++) {
            var step = Number((steps[i] * power).toPrecision(1));
            if (step >= least) {
                return step;
            }
        }
        return Number((10 * power).toPrecision(1));
    }

    // Numbers for people, in the readout: a fixed number of decimals so that
    // the text keeps its width as the value changes, and the exponent form
    // where plain decimals would be too long (as the caption writes them,
    // plain from 1e-4 to 1e15).
    function numberFormat(largest, resolution) {
        if (!(largest > 0) || !isFinite(largest) || !(resolution > 0)) {
            largest = 1;
            resolution = 1e-3;
        }
        var decimals = Math.max(0, Math.ceil(-Math.log10(resolution)));
        var plain = largest < 1e15 && decimals <= 10;
        return function (value) {
            if (!isFinite(value)) {
                return numberText(value);
            }
            var text = plain ? value.toFixed(decimals) : value.toExponential(5);
            // No "-0.000" for a value that rounds to zero.
            return Number(text) === 0 ? text.replace('-', '') : text;
        };
    }

    // A frame number: whole when the time is on a frame, else to a tenth.
    function frameText(time, fps) {
        var frame = time * fps;
        if (!isFinite(frame)) {
            return numberText(frame);
        }
        var whole = Math.round(frame);
        return Math.abs(frame - whole) < 1e-6 * Math.max(1, Math.abs(frame))
                   ? String(whole)
                   : frame.toFixed(1);
    }

    // Tick labels with enough digits to tell two grid lines apart.
    function tickText(value, step) {
        if (value === 0 || Math.abs(value) < step / 2) {
            return '0';
        }
        var digits = Math.floor(Math.log10(Math.abs(value))) - Math.floor(Math.log10(step)) + 1;
        return numberText(Number(value.toPrecision(Math.min(17, Math.max(1, digits)))));
    }

    // --- What is drawn ----------------------------------------------------

    // The points of a line that are drawn: all of them up to DRAW_LIMIT,
    // every `stride`-th one (and the last) beyond, in framed coordinates, with
    // the runs of consecutive drawable points (a NaN or infinite coordinate
    // breaks the line).
    function drawnLine(line, frame) {
        var stride = Math.max(1, Math.ceil(line.count / DRAW_LIMIT));
        var kept = [];
        for (var i = 0; i < line.count; i += stride) {
            kept.push(i);
        }
        if (line.count > 0 && kept[kept.length - 1] !== line.count - 1) {
            kept.push(line.count - 1);
        }
        var framed = new Float32Array(kept.length * 3);
        var runs = [];
        var used = 0;
        var runStart = -1;
        kept.forEach(function (index) {
            if (!isDrawable(line, index)) {
                if (runStart >= 0) {
                    runs.push([runStart, used - runStart]);
                }
                runStart = -1;
                return;
            }
            if (runStart < 0) {
                runStart = used;
            }
            framed[used * 3] = toFrame(frame, line.x[index], 0);
            framed[used * 3 + 1] = toFrame(frame, line.y[index], 1);
            framed[used * 3 + 2] = toFrame(frame, line.z[index], 2);
            used++;
        });
        if (runStart >= 0) {
            runs.push([runStart, used - runStart]);
        }
        return { framed: framed.subarray(0, used * 3), count: used, runs: runs, stride: stride };
    }

    // The GPU's drawing of the lines and dots: one buffer per line, drawn
    // with the camera's matrix. Returns null where WebGL cannot be had.
    function makeGlRenderer(canvas, lines, smooth) {
        var gl = null;
        try {
            gl = canvas.getContext('webgl', { antialias: smooth, premultipliedAlpha: true });
        } catch (error) {
            gl = null;
        }
        if (!gl) {
            return null;
        }
        function compile(kind, source) {
            var shader = gl.createShader(kind);
            gl.shaderSource(shader, source);
            gl.compileShader(shader);
            return shader;
        }
        var program = gl.createProgram();
        gl.attachShader(program, compile(gl.VERTEX_SHADER,
            'attribute vec3 position; uniform mat4 matrix; uniform float size;\n' +
            'void main() { gl_Position = matrix * vec4(position, 1.0); gl_PointSize = size; }'));
        gl.attachShader(program, compile(gl.FRAGMENT_SHADER,
            'precision mediump float; uniform vec4 colour; uniform float round;\n' +
            'void main() {\n' +
            '  if (round > 0.5 && length(gl_PointCoord - vec2(0.5)) > 0.5) discard;\n' +
            '  gl_FragColor = vec4(colour.rgb * colour.a, colour.a);\n' +
            '}'));
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
            return null;
        }
        var where = {
            position: gl.getAttribLocation(program, 'position'),
            matrix: gl.getUniformLocation(program, 'matrix'),
            size: gl.getUniformLocation(program, 'size'),
            colour: gl.getUniformLocation(program, 'colour'),
            round: gl.getUniformLocation(program, 'round'),
        };
        var buffers = lines.map(function (drawn) {
            var buffer = gl.createBuffer();
            gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
            gl.bufferData(gl.ARRAY_BUFFER, drawn.framed, gl.STATIC_DRAW);
            return buffer;
        });
        function setColour(hex, alpha) {
            var value = parseInt(hex.slice(1), 16);
            gl.uniform4f(where.colour, (value >> 16) / 255, ((value >> 8) & 255) / 255,
                         (value & 255) / 255, alpha);
        }
        return {
            name: 'webgl',
            // styles: per line {colour, dots (size in pixels, 0 for none)}
            draw: function (projection, styles, pixelRatio) {
                gl.viewport(0, 0, canvas.width, canvas.height);
                gl.clearColor(0, 0, 0, 0);
                gl.clear(gl.COLOR_BUFFER_BIT);
                gl.enable(gl.BLEND);
                gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
                gl.useProgram(program);
                gl.uniformMatrix4fv(where.matrix, false, projection.matrix());
                gl.enableVertexAttribArray(where.position);
                // The path last, over the second line.
                lines.slice().reverse().forEach(function (drawn, back) {
                    var index = lines.length - 1 - back;
                    var style = styles[index];
                    if (style.hidden) {
                        return;
                    }
                    gl.bindBuffer(gl.ARRAY_BUFFER, buffers[index]);
                    gl.vertexAttribPointer(where.position, 3, gl.FLOAT, false, 0, 0);
                    setColour(style.colour, 1);
                    gl.uniform1f(where.round, 0);
                    gl.uniform1f(where.size, 1);
                    drawn.runs.forEach(function (run) {
                        if (run[1] >= 2) {
                            gl.drawArrays(gl.LINE_STRIP, run[0], run[1]);
                        }
                    });
                    if (style.dots > 0 && drawn.count > 0) {
                        gl.uniform1f(where.round, 1);
                        gl.uniform1f(where.size, style.dots * pixelRatio);
                        gl.drawArrays(gl.POINTS, 0, drawn.count);
                    }
                });
            },
        };
    }

    // The same drawing with Canvas 2D, for browsers without WebGL: slower,
    // but the same picture.
    function make2dRenderer(canvas, lines) {
        var context = canvas.getContext('2d');
        return {
            name: '2d',
            draw: function (projection, styles, pixelRatio) {
                context.setTransform(1, 0, 0, 1, 0, 0);
                context.clearRect(0, 0, canvas.width, canvas.height);
                context.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
                lines.slice().reverse().forEach(function (drawn, back) {
                    var index = lines.length - 1 - back;
                    var style = styles[index];
                    if (style.hidden) {
                        return;
                    }
                    var f = drawn.framed;
                    var view = [];
                    for (var i = 0; i < drawn.count; i++) {
                        view.push(projection.toView(f[i * 3], f[i * 3 + 1], f[i * 3 + 2]));
                    }
                    context.beginPath();
                    drawn.runs.forEach(function (run) {
                        for (var i = run[0] + 1; i < run[0] + run[1]; i++) {
                            var segment = screenSegment(projection, view[i - 1], view[i]);
                            if (segment) {
                                context.moveTo(segment[0][0], segment[0][1]);
                                context.lineTo(segment[1][0], segment[1][1]);
                            }
                        }
                    });
                    context.strokeStyle = style.colour;
                    context.lineWidth = 1;
                    context.stroke();
                    if (style.dots > 0) {
                        context.beginPath();
                        view.forEach(function (v) {
                            var s = projection.toScreen(v);
                            if (s) {
                                context.moveTo(s[0] + style.dots / 2, s[1]);
                                context.arc(s[0], s[1], style.dots / 2, 0, 2 * Math.PI);
                            }
                        });
                        context.fillStyle = style.colour;
                        context.fill();
                    }
                });
            },
        };
    }

    // --- The grid ---------------------------------------------------------

    // The plane the grid lies in for a view: the ground (Y) in perspective,
    // the view's own plane behind the path in Top, Front and Side.
    function gridPlane(viewName, frame) {
        var lo = frame.lo;
        var hi = frame.hi;
        var groundY = lo[1] <= 0 && hi[1] >= 0 ? 0 : lo[1];
        if (viewName === 'front') {
            return { normal: 2, at: hi[2] };
        }
        if (viewName === 'side') {
            return { normal: 0, at: lo[0] };
        }
        return { normal: 1, at: groundY };
    }

    // The world's size of what the view shows: the height of the view at
    // the camera's target. The grid step follows it, about eight steps to
    // the view's height, as the view zooms.
    function viewHeight(camera, frame) {
        var framed = camera.ortho ? 2 * camera.halfHeight : 2 * camera.distance * Math.tan(FOV / 2);
        return framed * frame.scale;
    }

    function gridStepOf(camera, frame) {
        return niceStep(viewHeight(camera, frame) / 8);
    }

    // Grid lines on multiples of the step across the path's extent and one
    // step beyond, but not far beyond what the view shows, drawn by
    // projecting each line (cut at the near plane), with tick labels along
    // the grid's low edges.
    function drawGrid(context, projection, frame, plane, step, camera) {
        var axes = [0, 1, 2].filter(function (axis) {
            return axis !== plane.normal;
        });
        var reach = (viewHeight(camera, frame) * Math.max(1, projection.w / projection.h)) * 1.5;
        var range = axes.map(function (axis) {
            var target = frame.centre[axis] + camera.target[axis] * frame.scale;
            var lo = Math.max(frame.lo[axis], target - reach);
            var hi = Math.min(frame.hi[axis], target + reach);
            if (!(lo <= hi)) {
                lo = hi = target; // the path out of sight: a few lines about the target
            }
            return [Math.floor(lo / step) - 1, Math.ceil(hi / step) + 1];
        });
        if (range.some(function (r) {
            return !isFinite(r[0]) || !isFinite(r[1]) || r[1] - r[0] > 400;
        })) {
            return;
        }
        function framedPoint(values) {
            return projection.toView(toFrame(frame, values[0], 0), toFrame(frame, values[1], 1),
                                     toFrame(frame, values[2], 2));
        }
        context.lineWidth = 1;
        context.font = '10px "DejaVu Sans", "Liberation Sans", Arial, sans-serif';
        context.fillStyle = COLOURS.text;
        axes.forEach(function (axis, which) {
            var other = axes[1 - which];
            var from = range[1 - which][0] * step;
            var to = range[1 - which][1] * step;
            for (var k = range[which][0]; k <= range[which][1]; k++) {
                var value = k * step;
                var a = [0, 0, 0];
                var b = [0, 0, 0];
                a[plane.normal] = b[plane.normal] = plane.at;
                a[axis] = b[axis] = value;
                a[other] = from;
                b[other] = to;
                var segment = screenSegment(projection, framedPoint(a), framedPoint(b));
                if (!segment) {
                    continue;
                }
                context.strokeStyle = k === 0 ? COLOURS.gridZero : COLOURS.grid;
                context.beginPath();
                context.moveTo(segment[0][0], segment[0][1]);
                context.lineTo(segment[1][0], segment[1][1]);
                context.stroke();
                if (k > range[which][0]) {
                    drawTickLabel(context, segment, tickText(value, step), projection);
                }
            }
            var end = [0, 0, 0];
            end[plane.normal] = plane.at;
            end[axis] = (range[which][1] + 0.6) * step;
            end[other] = from;
            var name = projection.toScreen(framedPoint(end));
            if (name && name[0] > 0 && name[0] < projection.w && name[1] > 0 &&
                name[1] < projection.h - 12) {
                context.font = 'bold 12px "DejaVu Sans", "Liberation Sans", Arial, sans-serif';
                context.fillText(AXIS_NAMES[axis], name[0], name[1] + 12);
                context.font = '10px "DejaVu Sans", "Liberation Sans", Arial, sans-serif';
            }
        });
    }

    // A tick label at the grid line's low end, or where the line enters the
    // view when that end is out of sight (as the edges of a modeller's
    // orthographic viewport are labelled).
    function drawTickLabel(context, segment, text, projection) {
        var inset = 16;
        var lo = [inset, inset];
        var hi = [projection.w - inset, projection.h - inset];
        var from = segment[0];
        var d = [segment[1][0] - from[0], segment[1][1] - from[1]];
        var enter = 0;
        var leave = 1;
        var edge = -1;
        for (var axis = 0; axis < 2; axis++) {
            if (d[axis] === 0) {
                if (from[axis] < lo[axis] || from[axis] > hi[axis]) {
                    return;
                }
                continue;
            }
            var u0 = (lo[axis] - from[axis]) / d[axis];
            var u1 = (hi[axis] - from[axis]) / d[axis];
            if (u0 > u1) {
                var swap = u0;
                u0 = u1;
                u1 = swap;
            }
            if (u0 > enter) {
                enter = u0;
                edge = axis;
            }
            leave = Math.min(leave, u1);
        }
        if (enter > leave) {
            return;
        }
        var x = from[0] + d[0] * enter;
        var y = from[1] + d[1] * enter;
        if (edge === 0) {
            context.textAlign = x < projection.w / 2 ? 'left' : 'right';
            context.fillText(text, x < projection.w / 2 ? x - inset + 3 : x + inset - 3, y - 3);
        } else if (edge === 1) {
            context.textAlign = 'center';
            context.fillText(text, x, y < projection.h / 2 ? y - inset + 11 : y + inset - 4);
        } else {
            context.textAlign = 'center';
            context.fillText(text, x, y + 12);
        }
    }

    // Three short axes in the corner that turn with the view.
    function drawAxisCross(context, projection, h) {
        var origin = [34, h - 34];
        var basis = projection.basis;
        for (var axis = 0; axis < 3; axis++) {
            var direction = [0, 0, 0];
            direction[axis] = 1;
            var dx = dot(basis.right, direction) * 24;
            var dy = -dot(basis.up, direction) * 24;
            context.strokeStyle = COLOURS.axes[axis];
            context.lineWidth = 2;
            context.beginPath();
            context.moveTo(origin[0], origin[1]);
            context.lineTo(origin[0] + dx, origin[1] + dy);
            context.stroke();
            context.fillStyle = COLOURS.axes[axis];
            context.font = 'bold 11px "DejaVu Sans", "Liberation Sans", Arial, sans-serif';
            context.textAlign = 'center';
            context.fillText(AXIS_NAMES[axis], origin[0] + dx * 1.35, origin[1] + dy * 1.35 + 4);
        }
    }

    // --- Time -------------------------------------------------------------

    // 1 when the times rise (or hold) from point to point and are all
    // finite: then a time names one place on the line.
    function timesInOrder(line) {
        for (var i = 0; i < line.count; i++) {
            if (!isFinite(line.t[i]) || (i > 0 && line.t[i] < line.t[i - 1])) {
                return false;
            }
        }
        return line.count > 0;
    }

    // Where the line is at `time`: at a point's time that point, between two
    // the straight-line blend of the two (as the path is made), before the
    // first and after the last the end points. `index` is the point's number
    // when the time is one of the points' times, otherwise -1.
    function placeAt(line, time) {
        var low = 0;
        var high = line.count - 1;
        if (!(time > line.t[0])) {
            return { index: 0, p: [line.x[0], line.y[0], line.z[0]] };
        }
        if (time >= line.t[high]) {
            return { index: line.t[high] === time ? high : -1,
                     p: [line.x[high], line.y[high], line.z[high]] };
        }
        while (high - low > 1) {
            var middle = (low + high) >> 1;
            if (line.t[middle] <= time) {
                low = middle;
            } else {
                high = middle;
            }
        }
        if (line.t[low] === time) {
            return { index: low, p: [line.x[low], line.y[low], line.z[low]] };
        }
        var u = (time - line.t[low]) / (line.t[high] - line.t[low]);
        var blend = function (a) {
            return a[low] * (1 - u) + a[high] * u;
        };
        return { index: -1, p: [blend(line.x), blend(line.y), blend(line.z)] };
    }

    // --- The page ---------------------------------------------------------

    var meta = JSON.parse(document.getElementById('skeilo-meta').textContent);
    // A scene page holds items, each with its path in the scene; the page of
    // one path holds the path and perhaps a second line.
    var items = meta.items ? meta.items.map(function (entry, k) {
        return { entry: entry, line: readPolyline('skeilo-item-' + k), shown: true,
                 colour: PALETTE[k % PALETTE.length] };
    }) : null;
    var path = items ? { count: 0, t: [], x: [], y: [], z: [] } : readPolyline('skeilo-path');
    var evaluated = items ? null : readPolyline('skeilo-evaluated');
    // The second line is the evaluated path unless the writer names it.
    var secondName = meta.second || 'evaluated path';
    var secondWord = meta.second || 'evaluated';
    var lines = items ? items.map(function (item) {
        return item.line;
    }) : evaluated ? [path, evaluated] : [path];
    var frame = frameOf(lines);
    var drawn = lines.map(function (line) {
        return drawnLine(line, frame);
    });
    // Frames a second, for frame numbers: the rate the tool was given, or
    // the host's default.
    var fps = meta.fps > 0 ? meta.fps : 30;
    var stage = document.getElementById('stage');
    var gridCanvas = document.getElementById('grid-layer');
    var pathCanvas = document.getElementById('path-layer');
    var markCanvas = document.getElementById('mark-layer');
    var tip = document.getElementById('tip');
    var slider = document.getElementById('time');
    var readout = document.getElementById('readout');
    var playButton = document.getElementById('play');
    var withDots = drawn.reduce(function (sum, line) {
        return sum + line.count;
    }, 0) <= DOT_LIMIT;
    var renderer = makeGlRenderer(pathCanvas, drawn, withDots) || make2dRenderer(pathCanvas, drawn);
    var camera = { view: 'perspective', yaw: 0, pitch: 0, ortho: false, distance: 3,
                   halfHeight: 1, target: [0, 0, 0] };
    var state = {
        projection: null,
        screen: null, // every path point's screen position, for hover
        hovered: -1,
        byTime: timesInOrder(path),
        evaluatedByTime: evaluated !== null && timesInOrder(evaluated),
        time: 0,
        playing: false,
        lastTick: 0,
        pending: false,
        frameMs: 0,
        step: 1, // the grid's, as last drawn
        hoveredItem: -1, // on a scene page, the item of the hovered point
    };
    var pixelRatio = 1;
    var size = { w: 1, h: 1 };

    function styles() {
        if (items) {
            return items.map(function (item) {
                return { colour: item.colour, dots: withDots ? 5 : 0, hidden: !item.shown };
            });
        }
        var list = [{ colour: COLOURS.path, dots: withDots ? 6 : 0 }];
        if (evaluated) {
            list.push({ colour: COLOURS.evaluated, dots: 0 });
        }
        return list;
    }

    // Frames the box from `lo` to `hi` (the whole drawing when not given).
    function fitCamera(lo, hi) {
        lo = lo || frame.lo;
        hi = hi || frame.hi;
        var projection = makeProjection(camera, size.w, size.h);
        var basis = projection.basis;
        var extentX = 0;
        var extentY = 0;
        var radius = 0;
        var centre = [0, 1, 2].map(function (axis) {
            return toFrame(frame, lo[axis] / 2 + hi[axis] / 2, axis);
        });
        for (var corner = 0; corner < 8; corner++) {
            var p = [0, 1, 2].map(function (axis) {
                var value = corner & (1 << axis) ? hi[axis] : lo[axis];
                return toFrame(frame, value, axis) - centre[axis];
            });
            extentX = Math.max(extentX, Math.abs(dot(basis.right, p)));
            extentY = Math.max(extentY, Math.abs(dot(basis.up, p)));
            radius = Math.max(radius, Math.sqrt(dot(p, p)));
        }
        radius = Math.max(radius, 0.05);
        camera.target = centre;
        camera.halfHeight = Math.max(extentY, (extentX * size.h) / size.w, 0.05) * 1.15;
        var narrowest = Math.min(FOV, 2 * Math.atan((Math.tan(FOV / 2) * size.w) / size.h));
        camera.distance = (radius / Math.sin(narrowest / 2)) * 0.9;
    }

    function setView(name) {
        var view = VIEWS[name];
        camera.view = name;
        camera.yaw = view.yaw;
        camera.pitch = view.pitch;
        camera.ortho = view.ortho;
        fitCamera();
        document.querySelectorAll('[data-view]').forEach(function (button) {
            button.setAttribute('aria-pressed', button.dataset.view === name ? 'true' : 'false');
        });
        document.getElementById('view-name').textContent = view.label;
        redraw();
    }

    // The canvases take the stage's size in device pixels. Whatever changes
    // that size (the window, a caption or readout that wraps anew, the table
    // opening), the drawing and hover follow it.
    function resize() {
        pixelRatio = window.devicePixelRatio || 1;
        size.w = Math.max(1, stage.clientWidth);
        size.h = Math.max(1, stage.clientHeight);
        [gridCanvas, pathCanvas, markCanvas].forEach(function (canvas) {
            var w = Math.round(size.w * pixelRatio);
            var h = Math.round(size.h * pixelRatio);
            if (canvas.width !== w || canvas.height !== h) {
                canvas.width = w;
                canvas.height = h;
            }
        });
    }

    function redraw() {
        if (!state.pending) {
            state.pending = true;
            window.requestAnimationFrame(function () {
                state.pending = false;
                drawFrame();
            });
        }
    }

    function drawFrame() {
        var began = performance.now();
        var projection = makeProjection(camera, size.w, size.h);
        state.projection = projection;
        state.screen = null;
        var context = gridCanvas.getContext('2d');
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.clearRect(0, 0, gridCanvas.width, gridCanvas.height);
        context.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
        state.step = gridStepOf(camera, frame);
        if (frame.found > 0) {
            drawGrid(context, projection, frame, gridPlane(camera.view, frame), state.step, camera);
        }
        drawAxisCross(context, projection, size.h);
        renderer.draw(projection, styles(), pixelRatio);
        drawMarks();
        showGridStep();
        state.frameMs = performance.now() - began;
        return state.frameMs;
    }

    function projectPoint(line, i) {
        if (!isDrawable(line, i) || !state.projection) {
            return null;
        }
        return state.projection.project(toFrame(frame, line.x[i], 0),
                                         toFrame(frame, line.y[i], 1),
                                         toFrame(frame, line.z[i], 2));
    }

    function markerPlace() {
        if (path.count === 0) {
            return null;
        }
        if (!state.byTime) {
            var index = Math.max(0, Math.min(path.count - 1, Math.round(state.time)));
            return { index: index, p: [path.x[index], path.y[index], path.z[index]] };
        }
        return placeAt(path, state.time);
    }

    // The evaluated line's place at the slider's time, when both lines have
    // their times in order; null otherwise.
    function evaluatedPlace() {
        if (!state.evaluatedByTime || !state.byTime) {
            return null;
        }
        return placeAt(evaluated, state.time);
    }

    function placeScreen(place) {
        if (!place || !state.projection || !place.p.every(isFinite)) {
            return null;
        }
        return state.projection.project(toFrame(frame, place.p[0], 0),
                                        toFrame(frame, place.p[1], 1),
                                        toFrame(frame, place.p[2], 2));
    }

    function markerScreen() {
        return placeScreen(markerPlace());
    }

    function drawMarks() {
        var context = markCanvas.getContext('2d');
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.clearRect(0, 0, markCanvas.width, markCanvas.height);
        context.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
        if (items) {
            drawItemMarks(context);
            return;
        }
        context.lineWidth = 2.5;
        var end = path.count > 1 ? projectPoint(path, path.count - 1) : null;
        if (end) {
            context.strokeStyle = COLOURS.end;
            context.strokeRect(end[0] - 5, end[1] - 5, 10, 10);
        }
        var start = path.count > 0 ? projectPoint(path, 0) : null;
        if (start) {
            context.strokeStyle = COLOURS.start;
            context.beginPath();
            context.arc(start[0], start[1], 6, 0, 2 * Math.PI);
            context.stroke();
            context.fillStyle = COLOURS.start;
            context.font = 'bold 11px "DejaVu Sans", "Liberation Sans", Arial, sans-serif';
            context.textAlign = 'left';
            context.fillText('start', start[0] + 9, start[1] - 7);
        }
        var hovered = state.hovered >= 0 ? projectPoint(path, state.hovered) : null;
        if (hovered) {
            context.strokeStyle = COLOURS.outline;
            context.lineWidth = 1.5;
            context.beginPath();
            context.arc(hovered[0], hovered[1], 7, 0, 2 * Math.PI);
            context.stroke();
        }
        // The evaluated line's marker: a diamond in its colour, under the
        // path's round marker where the two meet.
        var other = placeScreen(evaluatedPlace());
        if (other) {
            context.fillStyle = COLOURS.evaluated;
            context.strokeStyle = COLOURS.outline;
            context.lineWidth = 1.5;
            context.beginPath();
            context.moveTo(other[0], other[1] - 7);
            context.lineTo(other[0] + 7, other[1]);
            context.lineTo(other[0], other[1] + 7);
            context.lineTo(other[0] - 7, other[1]);
            context.closePath();
            context.fill();
            context.stroke();
        }
        var marker = markerScreen();
        if (marker) {
            drawMarkerDisc(context, marker, COLOURS.marker);
        }
    }

    // A time marker: a disc in `colour` with the outline around it.
    function drawMarkerDisc(context, at, colour) {
        context.fillStyle = colour;
        context.strokeStyle = COLOURS.outline;
        context.lineWidth = 2;
        context.beginPath();
        context.arc(at[0], at[1], 6, 0, 2 * Math.PI);
        context.fill();
        context.stroke();
    }

    function pointText(line, i) {
        return 'x ' + numberText(line.x[i]) + '  y ' + numberText(line.y[i]) + '  z ' +
               numberText(line.z[i]);
    }

    // --- Hover and tap ----------------------------------------------------

    // The nearest point within HOVER_RADIUS of (x, y), among every point of
    // the path, drawn or thinned out; -1 when none is.
    function pointNear(x, y) {
        if (!state.projection) {
            return -1;
        }
        if (!state.screen) {
            var screen = new Float32Array(path.count * 2);
            for (var i = 0; i < path.count; i++) {
                var s = projectPoint(path, i);
                screen[i * 2] = s ? s[0] : NaN;
                screen[i * 2 + 1] = s ? s[1] : NaN;
            }
            state.screen = screen;
        }
        var best = -1;
        var bestDistance = HOVER_RADIUS * HOVER_RADIUS;
        for (var j = 0; j < path.count; j++) {
            var dx = state.screen[j * 2] - x;
            var dy = state.screen[j * 2 + 1] - y;
            var distance = dx * dx + dy * dy;
            if (distance <= bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The point's own numbers, as the tool prints them.
    function showHover(x, y) {
        if (items) {
            showItemHover(x, y);
            return;
        }
        var index = pointNear(x, y);
        if (index !== state.hovered) {
            state.hovered = index;
            drawMarks();
        }
        if (index < 0) {
            tip.hidden = true;
            return;
        }
        tip.textContent = '';
        var heading = document.createElement('b');
        heading.textContent = 'point ' + (index + 1) + ' of ' + path.count;
        tip.appendChild(heading);
        tip.appendChild(document.createElement('br'));
        tip.appendChild(document.createTextNode('frame ' + frameText(path.t[index], fps) +
                                                ' \u00b7 time ' + numberText(path.t[index]) + ' s'));
        tip.appendChild(document.createElement('br'));
        tip.appendChild(document.createTextNode(pointText(path, index)));
        tip.hidden = false;
        var left = Math.min(x + 14, size.w - tip.offsetWidth - 4);
        var top = y + 14 + tip.offsetHeight > size.h ? y - 14 - tip.offsetHeight : y + 14;
        tip.style.left = Math.max(0, left) + 'px';
        tip.style.top = Math.max(0, top) + 'px';
    }

    function hideHover() {
        tip.hidden = true;
        if (state.hovered >= 0) {
            state.hovered = -1;
            state.hoveredItem = -1;
            drawMarks();
        }
    }

    // --- The slider, the readout and play -----------------------------------

    // The readout's numbers, each in a box as wide as its widest text on this
    // page, so that the time bar keeps its layout while they change.
    var fields = {};

    // With a fixed number of decimals, no value between two others has a
    // longer text than both.
    function widestText(format, values) {
        return values.reduce(function (widest, value) {
            return Math.max(widest, format(value).length);
        }, 1);
    }

    function makeReadout() {
        var largest = 0;
        var widest = 0;
        for (var axis = 0; axis < 3; axis++) {
            largest = Math.max(largest, Math.abs(frame.lo[axis]), Math.abs(frame.hi[axis]));
            widest = Math.max(widest, frame.hi[axis] - frame.lo[axis]);
        }
        var earliest = 0;
        var latest = 0;
        lines.forEach(function (line) {
            for (var i = 0; i < line.count; i++) {
                if (isFinite(line.t[i])) {
                    earliest = Math.min(earliest, line.t[i]);
                    latest = Math.max(latest, line.t[i]);
                }
            }
        });
        // Coordinates to a thousandth of the path's size, times to a tenth of
        // a frame.
        var coordinate = numberFormat(largest, (widest > 0 ? widest : largest) * 1e-3);
        var time = numberFormat(Math.max(-earliest, latest, 1), 0.1 / fps);
        var coordinateWidth = widestText(coordinate, frame.lo.concat(frame.hi));
        var frameWidth = widestText(function (t) {
            return String(Math.round(t * fps)) + '.0';
        }, [earliest, latest]);
        function group(className) {
            var span = document.createElement('span');
            span.className = 'field ' + className;
            if (readout.firstChild) {
                readout.appendChild(document.createTextNode(' \u00b7 '));
            }
            readout.appendChild(span);
            return span;
        }
        function field(parent, key, label, width, unit) {
            parent.appendChild(document.createTextNode((parent.firstChild ? ' ' : '') + label + ' '));
            var number = document.createElement('span');
            number.className = 'number';
            number.style.minWidth = width + 'ch';
            parent.appendChild(number);
            if (unit) {
                parent.appendChild(document.createTextNode(unit));
            }
            fields[key] = number;
        }
        readout.textContent = '';
        var when = group('when');
        field(when, 'frame', 'frame', frameWidth);
        field(when, 'time', '\u00b7', widestText(time, [earliest, latest]), ' s');
        fields.timeFormat = time;
        if (items) {
            return;
        }
        var where = group('where');
        ['x', 'y', 'z'].forEach(function (name) {
            field(where, name, name, coordinateWidth);
        });
        field(group('which'), 'point', 'point', 2 * String(path.count).length + 4);
        if (evaluated) {
            var other = group('evaluated-field');
            field(other, 'ex', secondWord + ' x', coordinateWidth);
            field(other, 'ey', 'y', coordinateWidth);
            field(other, 'ez', 'z', coordinateWidth);
        }
        fields.coordinate = coordinate;
        fields.timeFormat = time;
    }

    function setTime(time) {
        state.time = time;
        if (String(slider.value) !== String(time)) {
            slider.value = String(time);
        }
        if (items) {
            if (fields.frame) {
                fields.frame.textContent = frameText(time, fps);
                fields.time.textContent = fields.timeFormat(time);
            }
            drawMarks();
            return;
        }
        var place = markerPlace();
        if (!place) {
            readout.textContent = 'no points';
            drawMarks();
            return;
        }
        // In path order the slider counts points: the time is the point's.
        var timeValue = state.byTime ? time : path.t[place.index];
        fields.frame.textContent = frameText(timeValue, fps);
        fields.time.textContent = fields.timeFormat(timeValue);
        ['x', 'y', 'z'].forEach(function (name, axis) {
            fields[name].textContent = fields.coordinate(place.p[axis]);
        });
        fields.point.textContent = place.index >= 0 ? (place.index + 1) + ' of ' + path.count
                                                    : '\u2013';
        if (evaluated) {
            var other = evaluatedPlace();
            ['ex', 'ey', 'ez'].forEach(function (name, axis) {
                fields[name].textContent = other ? fields.coordinate(other.p[axis]) : '\u2013';
            });
        }
        drawMarks();
    }

    function setUpSlider() {
        if (items) {
            var span = sceneTimes();
            makeReadout();
            slider.min = String(span ? span[0] : 0);
            slider.max = String(span ? span[1] : 0);
            slider.step = 'any';
            slider.disabled = playButton.disabled = !span || !(span[1] > span[0]);
            slider.addEventListener('input', function () {
                setTime(Number(slider.value));
            });
            setTime(Number(slider.min));
            return;
        }
        if (path.count === 0) {
            slider.disabled = true;
            playButton.disabled = true;
            setTime(0);
            return;
        }
        makeReadout();
        if (state.byTime) {
            slider.min = String(path.t[0]);
            slider.max = String(path.t[path.count - 1]);
            slider.step = 'any';
        } else {
            // Times out of order or not numbers: the slider steps through the
            // points in path order.
            slider.min = '0';
            slider.max = String(path.count - 1);
            slider.step = '1';
            slider.title = 'The times are not in order: the slider steps through the points';
        }
        if (path.count === 1) {
            slider.disabled = true;
            playButton.disabled = true;
        }
        slider.addEventListener('input', function () {
            setTime(Number(slider.value));
        });
        setTime(Number(slider.min));
    }

    function tick(now) {
        if (!state.playing) {
            return;
        }
        var min = Number(slider.min);
        var max = Number(slider.max);
        var speed = Number(document.getElementById('speed').value);
        var elapsed = Math.min(0.25, (now - state.lastTick) / 1000);
        state.lastTick = now;
        // Without times in order the points pass at ten a second.
        var next = Math.max(min, state.time + elapsed * speed * (state.byTime ? 1 : 10));
        if (next >= max) {
            next = max;
            setPlaying(false);
        }
        setTime(next);
        if (state.playing) {
            window.requestAnimationFrame(tick);
        }
    }

    function setPlaying(playing) {
        state.playing = playing;
        playButton.textContent = playing ? 'Pause' : 'Play';
        if (playing) {
            if (state.time >= Number(slider.max)) {
                setTime(Number(slider.min));
            }
            state.lastTick = performance.now();
            window.requestAnimationFrame(tick);
        }
    }

    // --- Orbit, pan and zoom: pointer, touch and keys -------------------------

    function leaveNamedView() {
        if (camera.view !== 'free') {
            camera.view = 'free';
            document.querySelectorAll('[data-view]').forEach(function (button) {
                button.setAttribute('aria-pressed', 'false');
            });
            document.getElementById('view-name').textContent =
                camera.ortho ? 'Orthographic, turned' : 'Perspective, turned';
        }
    }

    function orbit(dx, dy) {
        camera.yaw -= dx * 0.008;
        camera.pitch = Math.max(-Math.PI / 2, Math.min(Math.PI / 2, camera.pitch - dy * 0.008));
        leaveNamedView();
    }

    // Moves what is shown by (dx, dy) screen pixels.
    function pan(dx, dy) {
        var perPixel = camera.ortho ? camera.halfHeight / (size.h / 2)
                                    : camera.distance * Math.tan(FOV / 2) / (size.h / 2);
        var basis = cameraBasis(camera);
        for (var axis = 0; axis < 3; axis++) {
            camera.target[axis] -= (basis.right[axis] * dx - basis.up[axis] * dy) * perPixel;
        }
    }

    // Zooms in for a factor below 1, out above; within bounds where the
    // GPU's single precision still draws a line.
    function zoom(factor) {
        if (!(factor > 0) || !isFinite(factor)) {
            return;
        }
        if (camera.ortho) {
            camera.halfHeight = Math.max(1e-5, Math.min(1e5, camera.halfHeight * factor));
        } else {
            camera.distance = Math.max(1e-4, Math.min(1e6, camera.distance * factor));
        }
    }

    // A press that moves less than this many pixels and lets go is a tap: it
    // shows the point under it, as hover does.
    var TAP_SLOP = 6;

    function setUpPointer() {
        var pointers = new Map(); // pointerId -> {x, y}, the pressed ones
        var drag = null; // one pointer: {x, y, pan, moved}
        var pinch = null; // two: {distance, x, y} of the pair
        function local(event) {
            var rect = markCanvas.getBoundingClientRect();
            return [event.clientX - rect.left, event.clientY - rect.top];
        }
        function pair() {
            var both = Array.from(pointers.values());
            return { distance: Math.hypot(both[1].x - both[0].x, both[1].y - both[0].y),
                     x: (both[0].x + both[1].x) / 2, y: (both[0].y + both[1].y) / 2 };
        }
        markCanvas.addEventListener('contextmenu', function (event) {
            event.preventDefault();
        });
        markCanvas.addEventListener('pointerdown', function (event) {
            pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
            markCanvas.setPointerCapture(event.pointerId);
            if (pointers.size === 1) {
                drag = { x: event.clientX, y: event.clientY, moved: 0,
                         pan: event.shiftKey || event.button === 1 || event.button === 2 };
                markCanvas.classList.add('dragging');
            } else if (pointers.size === 2) {
                drag = null;
                pinch = pair();
                hideHover();
            }
        });
        function release(event, tapped) {
            if (!pointers.delete(event.pointerId)) {
                return;
            }
            if (markCanvas.hasPointerCapture(event.pointerId)) {
                markCanvas.releasePointerCapture(event.pointerId);
            }
            if (tapped && drag && drag.moved < TAP_SLOP) {
                var at = local(event);
                showHover(at[0], at[1]);
            }
            pinch = null;
            drag = null;
            if (pointers.size === 0) {
                markCanvas.classList.remove('dragging');
            } else {
                // One finger of a pinch left: it drags on, not a tap.
                var rest = Array.from(pointers.values())[0];
                drag = { x: rest.x, y: rest.y, moved: TAP_SLOP, pan: false };
            }
        }
        markCanvas.addEventListener('pointerup', function (event) {
            release(event, true);
        });
        markCanvas.addEventListener('pointercancel', function (event) {
            release(event, false);
        });
        markCanvas.addEventListener('pointermove', function (event) {
            if (!pointers.has(event.pointerId)) {
                if (event.pointerType === 'mouse') {
                    var at = local(event);
                    showHover(at[0], at[1]);
                }
                return;
            }
            pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
            if (pinch && pointers.size === 2) {
                var now = pair();
                if (now.distance > 0 && pinch.distance > 0) {
                    zoom(pinch.distance / now.distance);
                }
                pan(now.x - pinch.x, now.y - pinch.y);
                pinch = now;
                redraw();
                return;
            }
            if (!drag) {
                return;
            }
            var dx = event.clientX - drag.x;
            var dy = event.clientY - drag.y;
            drag.x = event.clientX;
            drag.y = event.clientY;
            drag.moved += Math.abs(dx) + Math.abs(dy);
            if (drag.moved < TAP_SLOP) {
                return;
            }
            hideHover();
            if (drag.pan) {
                pan(dx, dy);
            } else {
                orbit(dx, dy);
            }
            redraw();
        });
        markCanvas.addEventListener('pointerleave', function (event) {
            if (event.pointerType === 'mouse' && pointers.size === 0) {
                hideHover();
            }
        });
        markCanvas.addEventListener('wheel', function (event) {
            event.preventDefault();
            zoom(Math.exp(Math.max(-300, Math.min(300, event.deltaY)) * 0.0015));
            redraw();
        }, { passive: false });
    }

    // Arrows orbit (with Shift they pan), + and - zoom, Home fits.
    function setUpKeys() {
        var ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
        markCanvas.addEventListener('keydown', function (event) {
            if (event.altKey || event.ctrlKey || event.metaKey) {
                return;
            }
            var arrow = ARROWS[event.key];
            if (arrow) {
                if (event.shiftKey) {
                    pan(arrow[0] * 20, arrow[1] * 20);
                } else {
                    orbit(arrow[0] * 12, arrow[1] * 12);
                }
            } else if (event.key === '+' || event.key === '=') {
                zoom(1 / 1.25);
            } else if (event.key === '-' || event.key === '_') {
                zoom(1.25);
            } else if (event.key === 'Home') {
                fitCamera();
            } else if (event.key === 'Escape') {
                hideHover();
                return;
            } else {
                return;
            }
            event.preventDefault();
            hideHover();
            redraw();
        });
    }

    // --- The table of points ------------------------------------------------

    // Hidden until asked for: the points as text, for a screen reader or to
    // copy, a page of rows at a time. The numbers are the tool's own.
    var TABLE_ROWS = 500;

    function setUpTable() {
        var button = document.getElementById('table-button');
        if (items) {
            button.hidden = true;
            return;
        }
        var box = document.getElementById('table-box');
        var first = 0;
        function row(body, i) {
            var tr = document.createElement('tr');
            var head = document.createElement('th');
            head.scope = 'row';
            head.textContent = String(i + 1);
            tr.appendChild(head);
            [frameText(path.t[i], fps), numberText(path.t[i]), numberText(path.x[i]),
             numberText(path.y[i]), numberText(path.z[i])].forEach(function (text) {
                var cell = document.createElement('td');
                cell.textContent = text;
                tr.appendChild(cell);
            });
            body.appendChild(tr);
        }
        function navButton(label, to) {
            var b = document.createElement('button');
            b.type = 'button';
            b.textContent = label;
            b.disabled = to < 0 || to >= path.count || to === first;
            b.addEventListener('click', function () {
                first = to;
                build();
                box.querySelector('caption').focus();
            });
            return b;
        }
        function build() {
            box.textContent = '';
            var last = Math.min(path.count, first + TABLE_ROWS);
            var table = document.createElement('table');
            var caption = document.createElement('caption');
            caption.tabIndex = -1;
            caption.textContent = path.count === 0 ? 'The path has no points'
                : 'Points ' + (first + 1) + ' to ' + last + ' of ' + path.count +
                  ', in path order (frames at ' + numberText(fps) + ' fps)';
            table.appendChild(caption);
            var head = document.createElement('thead');
            var headRow = document.createElement('tr');
            ['point', 'frame', 'time (s)', 'x', 'y', 'z'].forEach(function (name) {
                var th = document.createElement('th');
                th.scope = 'col';
                th.textContent = name;
                headRow.appendChild(th);
            });
            head.appendChild(headRow);
            table.appendChild(head);
            var body = document.createElement('tbody');
            for (var i = first; i < last; i++) {
                row(body, i);
            }
            table.appendChild(body);
            if (path.count > TABLE_ROWS) {
                var nav = document.createElement('nav');
                nav.setAttribute('aria-label', 'Pages of the table');
                nav.appendChild(navButton('Previous ' + TABLE_ROWS, Math.max(0, first - TABLE_ROWS)));
                nav.appendChild(navButton('Next ' + TABLE_ROWS, last < path.count ? last : -1));
                box.appendChild(nav);
            }
            box.appendChild(table);
        }
        button.addEventListener('click', function () {
            var open = box.hidden;
            if (open && !box.firstChild) {
                build();
            }
            box.hidden = !open;
            button.setAttribute('aria-expanded', open ? 'true' : 'false');
        });
    }

    // --- The caption ------------------------------------------------------

    function addSpan(parent, className, text) {
        var span = document.createElement('span');
        span.className = className;
        span.textContent = text;
        parent.appendChild(span);
        return span;
    }

    // The caption's parts in a row, and the notes in their list below it.
    function showCaption(caption, parts, notes) {
        caption.textContent = '';
        parts.forEach(function (part, i) {
            if (i > 0) {
                caption.appendChild(document.createTextNode(' \u00b7 '));
            }
            caption.appendChild(part);
        });
        var list = document.getElementById('notes');
        notes.forEach(function (note) {
            var item = document.createElement('li');
            item.className = 'note';
            item.textContent = 'Note: ' + note;
            list.appendChild(item);
        });
    }

    function ordinal(n) {
        var tens = n % 100;
        var suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] || 'th';
        return n + suffix;
    }

    function rangeText(range) {
        return range[0] === range[1] ? range[0] : range[0] + ' to ' + range[1];
    }

    function writeCaption() {
        if (items) {
            writeSceneCaption();
            return;
        }
        var title = 'Motion path of ' + meta.source;
        document.title = title;
        document.getElementById('title').textContent = title;
        var caption = document.getElementById('caption');
        var parts = [];
        parts.push(addSpan(caption, 'count', meta.count + (meta.count === 1 ? ' point' : ' points')));
        if (meta.time) {
            parts.push(addSpan(caption, 'time', 'time ' + rangeText(meta.time) + ' s'));
            parts.push(addSpan(caption, 'fps', 'frames at ' + numberText(fps) + ' fps'));
        }
        if (meta.bounds) {
            meta.bounds.forEach(function (range, axis) {
                parts.push(addSpan(caption, 'range range-' + AXIS_NAMES[axis].toLowerCase(),
                                   AXIS_NAMES[axis] + ' ' + rangeText(range)));
            });
        }
        if (meta.skipped > 0) {
            parts.push(addSpan(caption, 'warning skipped', meta.skipped +
                               (meta.skipped === 1 ? ' point' : ' points') +
                               ' with NaN or infinite coordinates not drawn'));
        }
        if (drawn[0].stride > 1) {
            parts.push(addSpan(caption, 'warning thinned', 'line thinned: every ' +
                               ordinal(drawn[0].stride) + ' point drawn; hover and the slider ' +
                               'use all ' + path.count));
        }
        showCaption(caption, parts, meta.notes);
        var legend = document.getElementById('legend');
        var entries = [['line', 'path, in time order'], ['dot', 'path point'],
                       ['start', 'first point'], ['end', 'last point'], ['marker', 'time marker']];
        if (!withDots) {
            entries.splice(1, 1);
        }
        if (evaluated) {
            entries.splice(1, 0, ['line evaluated', secondName]);
            entries.push(['evaluated-marker', secondWord + ' at that time']);
        }
        entries.forEach(function (entry) {
            var item = addSpan(legend, 'entry', '');
            var sample = document.createElement('i');
            sample.className = entry[0];
            item.appendChild(sample);
            item.appendChild(document.createTextNode(entry[1]));
        });
        addSpan(legend, 'entry grid-step', '');
    }

    function showGridStep() {
        var text = 'grid step ' + numberText(state.step) + ' m';
        var entry = document.querySelector('#legend .grid-step');
        if (entry.textContent !== text) {
            entry.textContent = text;
        }
    }

    // --- The scene page -----------------------------------------------------

    var showLinks = true;

    // The first and last time over every item, or null when none has a time.
    function sceneTimes() {
        var span = null;
        items.forEach(function (item) {
            var line = item.line;
            if (line.count > 0 && item.byTime) {
                var first = line.t[0];
                var last = line.t[line.count - 1];
                span = span ? [Math.min(span[0], first), Math.max(span[1], last)] : [first, last];
            }
        });
        return span;
    }

    // Where a shown item is at the slider's time.
    function itemPlace(item) {
        if (!item.shown || item.line.count === 0 || !item.byTime) {
            return null;
        }
        return placeAt(item.line, state.time);
    }

    // Each shown item's marker in its colour, and a line from each child's
    // marker to its parent's.
    function drawItemMarks(context) {
        var spots = items.map(function (item) {
            return placeScreen(itemPlace(item));
        });
        if (showLinks) {
            context.strokeStyle = COLOURS.outline;
            context.lineWidth = 1.5;
            context.setLineDash([5, 4]);
            items.forEach(function (item, k) {
                var parent = item.entry.parent;
                if (parent >= 0 && spots[k] && spots[parent]) {
                    context.beginPath();
                    context.moveTo(spots[parent][0], spots[parent][1]);
                    context.lineTo(spots[k][0], spots[k][1]);
                    context.stroke();
                }
            });
            context.setLineDash([]);
        }
        if (state.hoveredItem >= 0) {
            var hovered = projectPoint(items[state.hoveredItem].line, state.hovered);
            if (hovered) {
                context.strokeStyle = COLOURS.outline;
                context.lineWidth = 1.5;
                context.beginPath();
                context.arc(hovered[0], hovered[1], 7, 0, 2 * Math.PI);
                context.stroke();
            }
        }
        spots.forEach(function (spot, k) {
            if (spot) {
                drawMarkerDisc(context, spot, items[k].colour);
            }
        });
    }

    // The nearest point of a shown item within HOVER_RADIUS: [item, point],
    // or null.
    function itemPointNear(x, y) {
        if (!state.projection) {
            return null;
        }
        if (!state.screen) {
            state.screen = items.map(function (item) {
                var line = item.line;
                var screen = new Float32Array(line.count * 2);
                for (var i = 0; i < line.count; i++) {
                    var s = projectPoint(line, i);
                    screen[i * 2] = s ? s[0] : NaN;
                    screen[i * 2 + 1] = s ? s[1] : NaN;
                }
                return screen;
            });
        }
        var best = null;
        var bestDistance = HOVER_RADIUS * HOVER_RADIUS;
        items.forEach(function (item, k) {
            if (!item.shown) {
                return;
            }
            var screen = state.screen[k];
            for (var i = 0; i < item.line.count; i++) {
                var dx = screen[i * 2] - x;
                var dy = screen[i * 2 + 1] - y;
                var distance = dx * dx + dy * dy;
                if (distance <= bestDistance) {
                    best = [k, i];
                    bestDistance = distance;
                }
            }
        });
        return best;
    }

    function showItemHover(x, y) {
        var found = itemPointNear(x, y);
        var k = found ? found[0] : -1;
        var index = found ? found[1] : -1;
        if (k !== state.hoveredItem || index !== state.hovered) {
            state.hoveredItem = k;
            state.hovered = index;
            drawMarks();
        }
        if (!found) {
            tip.hidden = true;
            return;
        }
        var line = items[k].line;
        tip.textContent = '';
        var heading = document.createElement('b');
        heading.textContent = items[k].entry.name;
        tip.appendChild(heading);
        tip.appendChild(document.createElement('br'));
        tip.appendChild(document.createTextNode('frame ' + frameText(line.t[index], fps) +
                                                ' \u00b7 time ' + numberText(line.t[index]) + ' s'));
        tip.appendChild(document.createElement('br'));
        tip.appendChild(document.createTextNode(pointText(line, index)));
        tip.hidden = false;
        var left = Math.min(x + 14, size.w - tip.offsetWidth - 4);
        var top = y + 14 + tip.offsetHeight > size.h ? y - 14 - tip.offsetHeight : y + 14;
        tip.style.left = Math.max(0, left) + 'px';
        tip.style.top = Math.max(0, top) + 'px';
    }

    // Frames one item's path.
    function frameItem(item) {
        var box = frameOf([item.line]);
        if (box.found > 0) {
            fitCamera(box.lo, box.hi);
            redraw();
        }
    }

    // The items as a tree by parent: a checkbox shows or hides each path, its
    // name frames it, its notes stand beside it.
    function writeItemTree() {
        var tree = document.getElementById('items');
        tree.hidden = false;
        var lists = items.map(function () {
            return null;
        });
        var root = document.createElement('ul');
        tree.appendChild(root);
        items.forEach(function (item, k) {
            var entry = document.createElement('li');
            entry.className = 'item';
            var label = document.createElement('label');
            var box = document.createElement('input');
            box.type = 'checkbox';
            box.checked = true;
            box.setAttribute('aria-label', 'Show ' + item.entry.name);
            box.addEventListener('change', function () {
                item.shown = box.checked;
                hideHover();
                redraw();
            });
            label.appendChild(box);
            var swatch = document.createElement('i');
            swatch.className = 'swatch';
            swatch.style.background = item.colour;
            label.appendChild(swatch);
            entry.appendChild(label);
            var name = document.createElement('button');
            name.type = 'button';
            name.className = 'item-name';
            name.title = 'Frame this path';
            name.textContent = item.entry.name;
            name.disabled = item.line.count === 0;
            name.addEventListener('click', function () {
                frameItem(item);
            });
            entry.appendChild(name);
            var kind = document.createElement('span');
            kind.className = 'kind';
            var stride = drawn[k].stride;
            kind.textContent = ' ' + item.entry.kind + ', ' + item.line.count +
                               (item.line.count === 1 ? ' point' : ' points') +
                               (stride > 1 ? ', thinned: every ' + ordinal(stride) + ' drawn' : '');
            entry.appendChild(kind);
            item.entry.notes.forEach(function (note) {
                var text = document.createElement('div');
                text.className = 'item-note';
                text.textContent = 'Note: ' + note;
                entry.appendChild(text);
            });
            var parent = item.entry.parent;
            var into = root;
            if (parent >= 0 && parent < items.length && parent !== k) {
                if (!lists[parent]) {
                    lists[parent] = document.createElement('ul');
                }
                into = lists[parent];
            }
            into.appendChild(entry);
            item.element = entry;
        });
        // Each list of children under its parent's entry (parents come
        // before their children, but need not).
        lists.forEach(function (list, k) {
            if (list) {
                items[k].element.appendChild(list);
            }
        });
        var links = document.getElementById('links');
        links.hidden = false;
        links.querySelector('input').addEventListener('change', function (event) {
            showLinks = event.target.checked;
            drawMarks();
        });
    }

    function writeSceneCaption() {
        var title = 'Motion paths of ' + meta.source;
        document.title = title;
        document.getElementById('title').textContent = title;
        var caption = document.getElementById('caption');
        var parts = [addSpan(caption, 'count', items.length +
                             (items.length === 1 ? ' item moves' : ' items move') +
                             ', each drawn as its path in the scene')];
        var span = sceneTimes();
        if (span) {
            parts.push(addSpan(caption, 'time', 'time ' + numberText(span[0]) + ' to ' +
                                                numberText(span[1]) + ' s'));
            parts.push(addSpan(caption, 'fps', 'frames at ' + numberText(fps) + ' fps'));
        }
        var thinned = drawn.filter(function (line) {
            return line.stride > 1;
        }).length;
        if (thinned > 0) {
            parts.push(addSpan(caption, 'warning thinned', thinned + (thinned === 1 ? ' path' : ' paths') +
                               ' thinned (the list says which); hover and the slider use every point'));
        }
        var skipped = items.reduce(function (sum, item) {
            return sum + item.entry.skipped;
        }, 0);
        if (skipped > 0) {
            parts.push(addSpan(caption, 'warning skipped', skipped +
                               (skipped === 1 ? ' point' : ' points') +
                               ' with NaN or infinite coordinates not drawn'));
        }
        showCaption(caption, parts, meta.notes);
        var legend = document.getElementById('legend');
        [['item-marker', 'each item at that time'], ['link', 'child to parent']].forEach(function (entry) {
            var item = addSpan(legend, 'entry', '');
            var sample = document.createElement('i');
            sample.className = entry[0];
            item.appendChild(sample);
            item.appendChild(document.createTextNode(entry[1]));
        });
        addSpan(legend, 'entry grid-step', '');
        writeItemTree();
    }

    // --- Start ------------------------------------------------------------

    if (items) {
        items.forEach(function (item) {
            item.byTime = timesInOrder(item.line);
        });
    }

    writeCaption();
    resize();
    document.querySelectorAll('[data-view]').forEach(function (button) {
        button.addEventListener('click', function () {
            setView(button.dataset.view);
        });
    });
    document.getElementById('fit').addEventListener('click', function () {
        fitCamera();
        redraw();
    });
    playButton.addEventListener('click', function () {
        setPlaying(!state.playing);
    });
    if (window.ResizeObserver) {
        new ResizeObserver(function () {
            resize();
            drawFrame();
        }).observe(stage);
    } else {
        window.addEventListener('resize', function () {
            resize();
            redraw();
        });
    }
    setUpPointer();
    setUpKeys();
    setUpTable();
    setView('perspective');
    drawFrame();
    setUpSlider();

    function onScreen(s) {
        var rect = markCanvas.getBoundingClientRect();
        return s ? [rect.left + s[0], rect.top + s[1]] : null;
    }

    // On a scene page `item` names the item (its index in the data) for
    // project and markerPosition.
    window.skeiloPage = {
        renderer: renderer.name,
        stride: drawn[0] ? drawn[0].stride : 1,
        strides: drawn.map(function (line) {
            return line.stride;
        }),
        project: function (i, item) {
            return onScreen(projectPoint(items ? items[item || 0].line : path, i));
        },
        markerPosition: function (item) {
            return onScreen(items ? placeScreen(itemPlace(items[item || 0])) : markerScreen());
        },
        evaluatedMarkerPosition: function () {
            return onScreen(placeScreen(evaluatedPlace()));
        },
        gridStep: function () {
            return state.step;
        },
        drawFrame: drawFrame,
    };
})();
