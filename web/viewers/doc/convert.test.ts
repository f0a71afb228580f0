import { describe, expect, it } from 'vitest';
import { withoutConverterColours } from './convert';

describe('a legacy Word document without the converter\'s colours', () => {
  it.each([
    {
      name: "the converter's paragraph: colours go, its other styles stay as written",
      html: '<p style="text-indent: 0.00mm; text-align: left; line-height: 4.166667mm; color: Black; background-color: White; ">Hi</p>',
      expected: '<p style="text-indent: 0.00mm; text-align: left; line-height: 4.166667mm; ">Hi</p>',
    },
    {
      name: 'any case and quoting; border and background picture colours stay',
      html: "<div align=left style='COLOR:red;border-top: thin solid Black;Background-Color :#fff; background-image: url(a.png)'>x</div>",
      expected: "<div align=left style='border-top: thin solid Black; background-image: url(a.png)'>x</div>",
    },
    {
      name: 'colour attributes of cells and of coloured text go',
      html: '<table><tr><td bgcolor="White" width="50%" rowspan="1"><font color="Red">red</font></td></tr></table>',
      expected: '<table><tr><td width="50%" rowspan="1"><font>red</font></td></tr></table>',
    },
    {
      name: 'text that reads like a style and comments stay',
      html: '<p>style="color: red" &lt;font color=blue&gt;</p><!-- <p style="color: red"> -->',
      expected: '<p>style="color: red" &lt;font color=blue&gt;</p><!-- <p style="color: red"> -->',
    },
    {
      name: 'a style made only of colours is left empty, other elements keep a colour attribute they may have',
      html: '<span style="color: Black">a</span><hr color="red"><br/>',
      expected: '<span style="">a</span><hr color="red"><br/>',
    },
  ])('$name', ({ html, expected }) => {
    expect(withoutConverterColours(html)).toBe(expected);
  });
});
