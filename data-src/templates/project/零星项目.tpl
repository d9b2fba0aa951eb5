@grid TreeList_AllOdd
@file 整体其他项目/零星项目.ZTQT
@set FlagLock=6
@columns 序号|名称|工作内容|计量单位|变量
0|1|零星用工|招标人要求的合同以外零星工作|工日|PrjOdd_Rg
0|2|零星材料|零星工作所需材料|项|PrjOdd_Cl
0|3|零星机械|零星工作所需施工机械|台班|PrjOdd_Jx
0||合计|||PrjOdd_Total
