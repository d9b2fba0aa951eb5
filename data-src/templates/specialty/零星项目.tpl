@grid TreeList_Unit_Odd
@file 零星项目模板/零星项目.LXXM
@set FlagLock=6
@columns 序号|名称|工作内容|计量单位|变量
0|1|零星用工|招标人要求的合同以外零星工作|工日|Odd_Rg
0|2|零星材料|零星工作所需材料|项|Odd_Cl
0|3|零星机械|零星工作所需施工机械|台班|Odd_Jx
0||合计|||Odd_Total
